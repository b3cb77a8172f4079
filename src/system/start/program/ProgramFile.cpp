/*
 * Turns the program text of a start into a verdict: a program to run, a document to open, or a
 * failure with its code and reason. Resolve sends a text without a slash through the PATH search
 * and any other through stat, and a file found either way is judged by its format and run bit.
 * Nothing is started here and no state is kept, so an answer holds only for the moment of the
 * call.
 */
#include "start/program/ProgramFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using StartResults::Failure;

namespace {

QString AbsoluteFromCurrent(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    // No cleaning of "." or "..": the kernel resolves them, symbolic links included.
    return QDir::currentPath() + QLatin1Char('/') + path;
}

ProgramFile::TResolved Failed(const TShellStart &failure)
{
    // Only kind and failure carry meaning here: path stays empty and format Unknown.
    return ProgramFile::TResolved{ProgramFile::Kind::Failed, QString(), TProgramFormat::Unknown, failure};
}

// A regular file: a DOS or Windows program by its bytes, else a program or a document by its run bit.
ProgramFile::TResolved Judged(const QString &path, bool runnable)
{
    const TProgramFormat format = ProgramFormatOf(path);
    const bool foreign = IsDosFormat(format) || IsWindowsFormat(format);
    return ProgramFile::TResolved{runnable || foreign ? ProgramFile::Kind::Program
                                                      : ProgramFile::Kind::Document,
                                  path, format, TShellStart()};
}

ProgramFile::TResolved ResolveBareName(const QString &name)
{
    const QString path = FindOnPath(name);
    if (path.isEmpty())
        return Failed(Failure(ShellResult::FileNotFound, QStringLiteral("no such program in PATH")));
    // FindOnPath returns only files that passed the execute check, so the run bit is not asked for
    // again.
    return Judged(path, true);
}

ProgramFile::TResolved ResolvePath(const QString &file)
{
    const QString path = AbsoluteFromCurrent(file);
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // stat follows symbolic links, so a link is judged by its target, and a dangling one fails
    // here as a missing file.
    if (::stat(name.constData(), &info) != 0)
        return Failed(StartResults::FailureOfMissing(path, errno));
    if (S_ISDIR(info.st_mode))
        return Failed(Failure(ShellResult::AccessDenied, QStringLiteral("it is a directory")));
    // A device, a pipe, a socket: nothing to start.
    if (!S_ISREG(info.st_mode))
        return Failed(Failure(ShellResult::AccessDenied, QStringLiteral("it is not a regular file")));
    return Judged(path, ::access(name.constData(), X_OK) == 0);
}

} // namespace

namespace ProgramFile {

TResolved Resolve(const QString &file)
{
    if (file.isEmpty())
        return Failed(Failure(ShellResult::FileNotFound, QStringLiteral("no program file is set")));
    if (!file.contains(QLatin1Char('/')))
        return ResolveBareName(file);
    return ResolvePath(file);
}

TShellStart CheckWorkingDirectory(const QString &directory)
{
    // Started means only that there is no objection to the directory: nothing runs yet.
    if (directory.isEmpty())
        return StartResults::Started();
    struct stat info {};
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return errno == EACCES ? Failure(ShellResult::AccessDenied,
                                         QStringLiteral("permission denied on the working directory"))
                               : Failure(ShellResult::PathNotFound,
                                         QStringLiteral("the working directory does not exist"));
    return S_ISDIR(info.st_mode) ? StartResults::Started()
                                 : Failure(ShellResult::PathNotFound,
                                           QStringLiteral("the working directory is not a directory"));
}

} // namespace ProgramFile

bool IsExecutableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // The regular-file test is needed beside access, which also grants X_OK for a directory that
    // may be searched.
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(name.constData(), X_OK) == 0;
}

QString ProgramSearchPath()
{
    return QString::fromLocal8Bit(qgetenv("PATH"));
}

// Only absolute entries count: an empty or relative one would mean the current directory.
QString FindOnPath(const QString &name, const QString &searchPath)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    // With the search path "/usr/bin:bin::/opt/" the name "tool" is tried as /usr/bin/tool, then
    // as /opt/tool; "bin" and the empty entry are passed over, and the first executable hit wins.
    for (const QString &entry : searchPath.split(QLatin1Char(':'))) {
        if (!entry.startsWith(QLatin1Char('/')))
            continue;
        QString candidate = entry.endsWith(QLatin1Char('/')) ? entry + name : entry + QLatin1Char('/') + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return QString();
}

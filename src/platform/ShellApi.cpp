/*
 * Starts a program detached from the caller, or hands a document to xdg-open, and answers with a
 * ShellResult code. A request first has its file resolved to an absolute path and its kind, then
 * its working directory checked, and only then are processes forked, so most mistakes are answered
 * without a fork. Failures after the fork travel back through a pipe as an errno value and the
 * stage it came from, and become the same kind of code. The parameter text is split into an
 * argument list by quote and backslash rules, and the quoting function writes an item so that this
 * splitting gives it back unchanged.
 */
#include "ShellApi.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// ---- The command-line convention ----

bool IsSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// ---- Finding the file ----

// The old call copied each text into a zero-terminated buffer, so a NUL ended it there.
QString UpToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString AbsoluteFromCurrent(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    // No cleaning of "." or "..": the kernel resolves them, symbolic links included.
    return QDir::currentPath() + QLatin1Char('/') + path;
}

// Directories usually carry the execute bit too, so access() alone would accept them; the
// regular-file test keeps them out.
bool IsExecutableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(name.constData(), X_OK) == 0;
}

// Only absolute PATH entries count: an empty or relative one would mean the current directory.
QString FindOnPath(const QString &name)
{
    // Entries are tried in PATH order and the first executable match wins; a file of the right
    // name without execute permission is passed over and the search goes on.
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString &entry : path.split(QLatin1Char(':'))) {
        if (!entry.startsWith(QLatin1Char('/')))
            continue;
        const QString candidate =
            entry.endsWith(QLatin1Char('/')) ? entry + name : entry + QLatin1Char('/') + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return QString();
}

bool IsDirectory(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tells "no such file" from "no such directory" the way the old shell did.
uint16_t ResultOfMissing(const QString &absolutePath, int error)
{
    if (error == ENOTDIR)
        return ShellResult::PathNotFound;
    if (error == EACCES)
        return ShellResult::AccessDenied;
    if (error != ENOENT)
        return ShellResult::FileNotFound;
    // "/a/b.txt" gives "/a", while "/b.txt" has its last slash at 0 and would give an empty text,
    // so the minimum length of 1 keeps the root "/".
    const QString directoryPart =
        absolutePath.left(qMax<qsizetype>(1, absolutePath.lastIndexOf(QLatin1Char('/'))));
    return IsDirectory(directoryPart) ? ShellResult::FileNotFound : ShellResult::PathNotFound;
}

enum class FileKind { Program, Document, Failed };

struct ResolvedFile {
    FileKind kind = FileKind::Failed;
    QString path; // absolute
    uint16_t error = ShellResult::FileNotFound;
};

// The error field has a meaning only when the kind is Failed; it starts as FileNotFound, which is
// what an empty name or a name not found on PATH returns.
ResolvedFile ResolveFile(const QString &file)
{
    ResolvedFile resolved;
    if (file.isEmpty())
        return resolved;
    // A name without a slash is looked up on PATH only, never in the current directory, and so can
    // only become a Program; a document has to be given with a slash, such as "./notes.txt".
    if (!file.contains(QLatin1Char('/'))) {
        resolved.path = FindOnPath(file);
        if (!resolved.path.isEmpty())
            resolved.kind = FileKind::Program;
        return resolved;
    }
    resolved.path = AbsoluteFromCurrent(file);
    const QByteArray name = QFile::encodeName(resolved.path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        resolved.error = ResultOfMissing(resolved.path, errno);
    } else if (!S_ISREG(info.st_mode)) {
        resolved.error = ShellResult::AccessDenied; // a directory, a device, a pipe: nothing to start
    } else {
        // Execute permission alone separates the two kinds; the extension and the content play no
        // part.
        resolved.kind = ::access(name.constData(), X_OK) == 0 ? FileKind::Program : FileKind::Document;
    }
    return resolved;
}

// Started stands for "nothing wrong" here. An empty directory passes because the program then
// simply inherits the current one.
uint16_t CheckWorkingDirectory(const QString &directory)
{
    if (directory.isEmpty())
        return ShellResult::Started;
    struct stat info {};
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return errno == EACCES ? ShellResult::AccessDenied : ShellResult::PathNotFound;
    return S_ISDIR(info.st_mode) ? ShellResult::Started : ShellResult::PathNotFound;
}

// ---- Starting detached ----

// What the started side reports through the pipe when it cannot go on.
enum class Stage : int { Fork, ChangeDirectory, Execute };
// Sent as raw bytes between forked copies of one process, so the layout agrees on both sides. It
// holds no pointers and is small enough for a pipe to take in one piece.
struct ChildFailure {
    Stage stage;
    int error;
};

[[noreturn]] void ReportAndExit(int channel, Stage stage)
{
    // errno is copied before write(), which could overwrite it.
    const ChildFailure failure{stage, errno};
    [[maybe_unused]] const ssize_t written = ::write(channel, &failure, sizeof failure);
    ::_exit(127);
}

// Runs in the forked child, so it uses only async-signal-safe calls on data prepared beforehand.
[[noreturn]] void BecomeProgram(int channel, const char *path, char *const argv[], const char *directory)
{
    // The signal mask and ignored signals survive an exec, so without this reset the new program
    // would inherit the caller's choices, for instance an ignored SIGPIPE.
    sigset_t nothingBlocked;
    sigemptyset(&nothingBlocked);
    sigprocmask(SIG_SETMASK, &nothingBlocked, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaultAction, nullptr);
    // Livrix's own descriptors (settings file, sockets) are none of the started program's business.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (directory && ::chdir(directory) != 0)
        ReportAndExit(channel, Stage::ChangeDirectory);
    ::execve(path, argv, environ);
    // Reached only when execve() failed. The channel can still be written, because the descriptors
    // were only marked to close on exec, not closed.
    ReportAndExit(channel, Stage::Execute);
}

uint16_t ResultOfFailure(const ChildFailure &failure)
{
    switch (failure.error) {
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
    case EMFILE:
    case ENFILE:
        return ShellResult::OutOfResources;
    case ENOENT:
    case ENOTDIR:
        // A missing working directory, or (for a script) a missing interpreter.
        return failure.stage == Stage::ChangeDirectory ? ShellResult::PathNotFound
                                                       : ShellResult::FileNotFound;
    default:
        return failure.stage == Stage::Fork ? ShellResult::OutOfResources : ShellResult::AccessDenied;
    }
}

// Returns fewer bytes than asked only at the end of the stream, so 0 means that nothing was ever
// written; a read error gives a negative result.
ssize_t ReadFully(int fd, void *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, static_cast<char *>(buffer) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? got : ssize_t(done);
        done += size_t(got);
    }
    return ssize_t(done);
}

// Double fork: the middle child starts a new session, forks the program and exits at once, so the
// program is adopted by init and never becomes our zombie. The pipe is closed on a successful exec,
// so an empty read means the program is running.
uint16_t StartDetached(const QString &program, const QStringList &arguments, const QString &directory)
{
    // Everything that allocates is done before the fork. `texts` owns the bytes that `argv` points
    // into, so it must be complete before the pointers are taken and must not change afterwards.
    std::vector<QByteArray> texts;
    texts.reserve(size_t(arguments.size()) + 1);
    texts.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray workingDirectory = QFile::encodeName(directory);
    const char *changeTo = directory.isEmpty() ? nullptr : workingDirectory.constData();

    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return ShellResult::OutOfResources;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return ShellResult::OutOfResources;
    }
    if (middle == 0) {
        ::close(channel[0]);
        ::setsid();
        const pid_t started = ::fork();
        if (started < 0)
            ReportAndExit(channel[1], Stage::Fork);
        if (started > 0)
            ::_exit(0);
        BecomeProgram(channel[1], texts.front().constData(), argv.data(), changeTo);
    }
    ::close(channel[1]);
    int status = 0;
    // Waiting before reading cannot stall: the middle child exits right after its own fork, and a
    // failure record fits in the pipe without a reader.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    ChildFailure failure{};
    // Blocks until the program's side execs or exits. The parent's own write end has to be closed
    // by now, or the end of the stream would never come.
    const ssize_t got = ReadFully(channel[0], &failure, sizeof failure);
    ::close(channel[0]);
    if (got == 0)
        return ShellResult::Started;
    if (got != ssize_t(sizeof failure))
        return ShellResult::OutOfResources;
    return ResultOfFailure(failure);
}

} // namespace

uint16_t ShellExecute(const QString &file, const QString &parameters, const QString &directory,
                      int /*showCommand*/)
{
    const ResolvedFile resolved = ResolveFile(UpToNul(file));
    if (resolved.kind == FileKind::Failed)
        return resolved.error;
    const QString workingDirectory = UpToNul(directory);
    const uint16_t directoryCheck = CheckWorkingDirectory(workingDirectory);
    if (!ShellResult::Succeeded(directoryCheck))
        return directoryCheck;
    if (resolved.kind == FileKind::Program)
        return StartDetached(resolved.path, SplitCommandLine(UpToNul(parameters)), workingDirectory);
    const QString opener = FindOnPath(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return ShellResult::NoAssociation;
    // The path goes as one list element, so spaces in it need no quoting; `parameters` is used for
    // programs only.
    return StartDetached(opener, {resolved.path}, workingDirectory);
}

// Backslashes are special only before a quote: each pair gives one, and an odd one left over makes
// the quote literal. Inside quotes, a doubled quote gives one literal quote and the quoted part
// goes on, so "a""b" reads as a"b. A quote left open runs to the end of the text, and "" yields an
// empty argument.
QStringList SplitCommandLine(const QString &parameters)
{
    QStringList arguments;
    const qsizetype length = parameters.size();
    qsizetype i = 0;
    while (true) {
        while (i < length && IsSeparator(parameters[i]))
            ++i;
        if (i == length)
            return arguments;
        QString argument;
        bool quoted = false;
        while (i < length && (quoted || !IsSeparator(parameters[i]))) {
            qsizetype backslashes = 0;
            while (i < length && parameters[i] == QLatin1Char('\\')) {
                ++backslashes;
                ++i;
            }
            if (i < length && parameters[i] == QLatin1Char('"')) {
                argument.append(QString(backslashes / 2, QLatin1Char('\\')));
                if (backslashes % 2 == 1) {
                    argument.append(QLatin1Char('"'));
                } else if (quoted && i + 1 < length && parameters[i + 1] == QLatin1Char('"')) {
                    argument.append(QLatin1Char('"'));
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(QString(backslashes, QLatin1Char('\\')));
                if (i < length && (quoted || !IsSeparator(parameters[i])))
                    argument.append(parameters[i++]);
            }
        }
        arguments << argument;
    }
}

// Backslashes alone need no quotes, since splitting takes them literally when no quote follows.
// For `a\"b` the one backslash before the quote becomes 1 * 2 + 1 = 3, which splitting turns back
// into one backslash and a literal quote.
QString QuoteArgument(const QString &item)
{
    const bool needsQuotes = item.isEmpty() || item.contains(QLatin1Char(' ')) ||
                             item.contains(QLatin1Char('\t')) || item.contains(QLatin1Char('"'));
    if (!needsQuotes)
        return item;
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : item) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        if (c == QLatin1Char('"'))
            quoted.append(QString(backslashes * 2 + 1, QLatin1Char('\\')));
        else
            quoted.append(QString(backslashes, QLatin1Char('\\')));
        backslashes = 0;
        quoted.append(c);
    }
    // Trailing backslashes come before the closing quote, so they are doubled too.
    quoted.append(QString(backslashes * 2, QLatin1Char('\\')));
    quoted.append(QLatin1Char('"'));
    return quoted;
}

/*
 * Builds the answers of a start, mostly by turning an errno value into a result code and a plain
 * reason. The same errno can mean different things before and during the spawn, so each stage has
 * its own mapping: ENOENT from stat is a missing file or directory, while from a spawn it points
 * to the interpreter.
 */
#include "start/program/StartResults.h"

#include "files/FileSystem.h"

#include <QChar>
#include <cerrno>
#include <cstring>

namespace StartResults {

TShellStart Started()
{
    return TShellStart{ShellResult::Started, QString(), nullptr};
}

TShellStart Failure(uint16_t result, const QString &reason)
{
    return TShellStart{result, reason, nullptr};
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

TShellStart FailureOfMissing(const QString &absolutePath, int error)
{
    if (error == ENOTDIR)
        return Failure(ShellResult::PathNotFound, QStringLiteral("a part of its path is not a directory"));
    if (error == EACCES)
        return Failure(ShellResult::AccessDenied, QStringLiteral("permission denied"));
    // Any other error, such as a loop of symbolic links, is reported as FileNotFound in the
    // system's own words.
    if (error != ENOENT)
        return Failure(ShellResult::FileNotFound, SystemText(error));
    // The directory part keeps at least one character: "/opt/tool" gives "/opt", and "/tool" gives
    // "/" instead of an empty path.
    const QString directoryPart =
        absolutePath.left(qMax<qsizetype>(1, absolutePath.lastIndexOf(QLatin1Char('/'))));
    return FileSystem::IsDirectoryAt(directoryPart)
               ? Failure(ShellResult::FileNotFound, QStringLiteral("no such file"))
               : Failure(ShellResult::PathNotFound, QStringLiteral("no such directory"));
}

TShellStart FailureOfSpawn(int error)
{
    switch (error) {
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
    case EMFILE:
    case ENFILE:
        return Failure(ShellResult::OutOfResources, SystemText(error));
    case ENOENT:
        // The file is there (it was just looked at), so what is missing is its interpreter or loader.
        return Failure(ShellResult::FileNotFound,
                       QStringLiteral("the system cannot run this file (its interpreter is missing)"));
    case ENOTDIR:
        return Failure(ShellResult::PathNotFound, QStringLiteral("the working directory does not exist"));
    case EACCES:
    case EPERM:
        return Failure(ShellResult::AccessDenied, QStringLiteral("permission denied"));
    case ENOEXEC:
    case EISDIR:
    case ELIBBAD:
        return Failure(ShellResult::AccessDenied, QStringLiteral("the system cannot run this file"));
    default:
        // An errno without a case of its own keeps the system's text in the reason, so the cause
        // is not lost.
        return Failure(ShellResult::AccessDenied,
                       QStringLiteral("the system cannot run this file (%1)").arg(SystemText(error)));
    }
}

} // namespace StartResults

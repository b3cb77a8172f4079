#include "start/ShellApi.h"

#include "start/dos/DosStart.h"
#include "start/program/ProgramFile.h"
#include "start/program/WindowsCommandLine.h"
#include "start/wine/WineStart.h"

#include <utility>

namespace {

// A text handed to the system ends at its first NUL, so the start takes it only up to there.
QString UpToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

TShellStart OpenDocument(const QString &path, const QString &workingDirectory, TProgramExitEvent onExit)
{
    const QString opener = FindOnPath(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return StartResults::Failure(
            ShellResult::NoAssociation,
            QStringLiteral("there is no program to open this kind of file (xdg-open is missing)"));
    return ChildProgram::Spawn(opener, {path}, workingDirectory, std::move(onExit));
}

} // namespace

TShellStart ShellStart(const QString &file, const QString &parameters, const QString &directory,
                       TProgramExitEvent onExit, TStartMode mode, const TStartRefusal &refusal)
{
    const ProgramFile::TResolved resolved = ProgramFile::Resolve(UpToNul(file));
    if (resolved.kind == ProgramFile::Kind::Failed)
        return resolved.failure;
    const QString workingDirectory = UpToNul(directory);
    TShellStart directoryCheck = ProgramFile::CheckWorkingDirectory(workingDirectory);
    if (!ShellResult::Succeeded(directoryCheck.result))
        return directoryCheck;
    if (resolved.kind == ProgramFile::Kind::Document)
        return OpenDocument(resolved.path, workingDirectory, std::move(onExit));
    if (refusal) {
        const QString reason = refusal(resolved.format);
        if (!reason.isEmpty())
            return StartResults::Failure(ShellResult::AccessDenied, reason);
    }
    const QString tail = UpToNul(parameters);
    if (IsDosFormat(resolved.format))
        return DosStart::Start(resolved.path, resolved.format == TProgramFormat::DosBatch, tail,
                               workingDirectory, mode == TStartMode::Interactive, std::move(onExit));
    if (IsWindowsFormat(resolved.format))
        return WineStart::Start(resolved.path, resolved.format, tail, workingDirectory,
                                mode == TStartMode::Interactive, std::move(onExit));
    return ChildProgram::Spawn(resolved.path, SplitCommandLine(tail), workingDirectory, std::move(onExit));
}

#include "Launcher.h"

#include "Forms.h"
#include "ShellApi.h"

#include <QStringList>
#include <csignal>
#include <cstring>

namespace {

// The program as the user configured it, quoted, and fit to be shown.
QString Named(const QString &programFile)
{
    return QLatin1Char('"') + VisibleText(programFile) + QLatin1Char('"');
}

// The standard error box, outside any handler as well (a program ends when it ends). The text is
// shown as it is: a program's last output gets no full stop of ours behind it.
void ShowError(const QString &text)
{
    if (!Application) {
        qWarning("%s", qPrintable(text));
        return;
    }
    Application->ShowBox(TBoxRequest{Application->Title(), text, TMsgDlgType::mtError});
}

QString FailureText(const QString &programFile, const TProgramExit &exit)
{
    QString text;
    if (exit.signalled) {
        const char *name = ::sigdescr_np(exit.status);
        text = QStringLiteral("%1 was ended by signal %2").arg(Named(programFile)).arg(exit.status);
        if (name)
            text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(name));
    } else {
        text = QStringLiteral("%1 ended with exit status %2").arg(Named(programFile)).arg(exit.status);
    }
    if (exit.lastOutput.isEmpty())
        return text + QLatin1Char('.');
    return text + QStringLiteral(". Its last output:\n\n") + exit.lastOutput.join(QLatin1Char('\n'));
}

uint16_t Start(const QString &programFile, const QString &parameters, const QString &workingDirectory,
               TProgramExitEvent onExit)
{
    // A started program is not a window of ours, so it gets no parent window. The texts go whole:
    // a cut text would name another file.
    const TShellStart start = ShellStart(programFile, parameters, workingDirectory, std::move(onExit));
    if (!ShellResult::Succeeded(start.result)) {
        const QString program = programFile.isEmpty() ? QStringLiteral("the program") : Named(programFile);
        ShowError(QStringLiteral("Cannot start %1: %2.").arg(program, start.reason));
    }
    return start.result;
}

} // namespace

uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ExitReport report)
{
    Q_UNUSED(showCommand); // the started program's windows are its own business
    if (report == ExitReport::Ignore)
        return Start(programFile, parameters, workingDirectory, {});
    return RunProgram(programFile, parameters, workingDirectory, showCommand, ShowProgramFailure);
}

uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ProgramEnded ended)
{
    Q_UNUSED(showCommand);
    return Start(programFile, parameters, workingDirectory,
                 [programFile, ended = std::move(ended)](const TProgramExit &exit) {
                     const ProgramEnd end{exit.Succeeded(),
                                          exit.Succeeded() ? QString() : FailureText(programFile, exit)};
                     // The end arrives as an event of its own, so it goes through the one dispatch.
                     if (Application)
                         Application->Dispatch([&] { ended(end); });
                     else
                         ended(end);
                 });
}

void ShowProgramFailure(const ProgramEnd &end)
{
    if (!end.succeeded)
        ShowError(end.failure);
}

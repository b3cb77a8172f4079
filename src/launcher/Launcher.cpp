#include "Launcher.h"

#include "Application.h"
#include "BusySign.h"
#include "base/VisibleText.h"
#include "start/ShellApi.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <memory>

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
    if (exit.unfinished && !exit.why.isEmpty()) {
        text = QStringLiteral("%1 ended, but %2").arg(Named(programFile), exit.why);
    } else if (exit.unfinished) {
        text = QStringLiteral("%1 ended before it finished").arg(Named(programFile));
    } else if (exit.signalled) {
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

// A program that has not ended after a second gets the busy sign until it ends (the first start of
// a program in Wine or DOSBox takes a while).
class SlowStartSign {
public:
    // `onExit` with the sign taken away at the program's end.
    TProgramExitEvent Around(TProgramExitEvent onExit)
    {
        return [wait = wait_, onExit = std::move(onExit)](const TProgramExit &exit) {
            wait->ended = true;
            if (wait->shown)
                BusySign::End();
            onExit(exit);
        };
    }
    // The program has started: the sign comes in a second unless it has ended by then.
    void Started()
    {
        QTimer::singleShot(1000, QCoreApplication::instance(), [wait = wait_] {
            if (wait->ended)
                return;
            wait->shown = true;
            BusySign::Begin();
        });
    }

private:
    struct Wait {
        bool ended = false;
        bool shown = false;
    };
    std::shared_ptr<Wait> wait_ = std::make_shared<Wait>();
};

uint16_t Start(const QString &programFile, const QString &parameters, const QString &workingDirectory,
               TProgramExitEvent onExit, TStartMode mode, const TStartRefusal &refusal)
{
    // A started program is not a window of ours, so it gets no parent window. The texts go whole:
    // a cut text would name another file.
    SlowStartSign sign;
    const bool watched = bool(onExit);
    const TShellStart start =
        ShellStart(programFile, parameters, workingDirectory,
                   watched ? sign.Around(std::move(onExit)) : TProgramExitEvent(), mode, refusal);
    if (!ShellResult::Succeeded(start.result)) {
        const QString program = programFile.isEmpty() ? QStringLiteral("the program") : Named(programFile);
        ShowError(QStringLiteral("Cannot start %1: %2.").arg(program, start.reason));
    } else if (watched) {
        sign.Started();
    }
    return start.result;
}

} // namespace

uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ExitReport report, const TStartRefusal &refusal)
{
    Q_UNUSED(showCommand); // the started program's windows are its own business
    if (report == ExitReport::Ignore)
        return Start(programFile, parameters, workingDirectory, {}, TStartMode::Interactive, refusal);
    return RunProgram(programFile, parameters, workingDirectory, showCommand, ShowProgramFailure, refusal);
}

uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ProgramEnded ended, const TStartRefusal &refusal)
{
    Q_UNUSED(showCommand);
    return Start(
        programFile, parameters, workingDirectory,
        [programFile, ended = std::move(ended)](const TProgramExit &exit) {
            const ProgramEnd end{exit.Succeeded(),
                                 exit.Succeeded() ? QString() : FailureText(programFile, exit)};
            // The end arrives as an event of its own, so it goes through the one dispatch.
            if (Application)
                Application->Dispatch([&] { ended(end); });
            else
                ended(end);
        },
        TStartMode::Tool, refusal);
}

void ShowProgramFailure(const ProgramEnd &end)
{
    if (!end.succeeded)
        ShowError(end.failure);
}

#include "Launcher.h"

#include "Application.h"
#include "BusySign.h"
#include "base/VisibleText.h"
#include "start/ShellApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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
    if (exit.stopped) {
        text = QStringLiteral("%1 was stopped").arg(Named(programFile));
    } else if (exit.unfinished && !exit.why.isEmpty()) {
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

// ---- Converters and batch programs that run on ----

// A converter or batch program that runs, known by what it was started as: a second start of the same
// program with the same parameters in the same folder would do the same work again, beside it.
struct TRunningJob {
    QString programFile;
    std::shared_ptr<TRunningProgram> program;
    bool asking = false;                     // its box is up
    bool answered = false;                   // the user has chosen to wait: no box comes by itself any more
    std::vector<TProgramExitEvent> alsoTold; // the later starts that wait for it
    QElapsedTimer since;
};

std::map<QString, std::shared_ptr<TRunningJob>> &RunningJobs()
{
    static std::map<QString, std::shared_ptr<TRunningJob>> jobs;
    return jobs;
}

QString JobKey(const QString &programFile, const QString &parameters, const QString &workingDirectory)
{
    const QString directory =
        QDir(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory).absolutePath();
    return programFile + QLatin1Char('\n') + parameters + QLatin1Char('\n') + directory;
}

std::shared_ptr<TRunningJob> RunningJob(const QString &key)
{
    const auto found = RunningJobs().find(key);
    if (found == RunningJobs().end() || !found->second->program->Running())
        return nullptr;
    return found->second;
}

QString StillRunningText(const TRunningJob &job)
{
    const QStringList output = job.program->OutputSoFar();
    const qint64 seconds = (job.since.elapsed() + 500) / 1000;
    QString text = QStringLiteral("%1 is still running after %2 second%3")
                       .arg(Named(job.programFile))
                       .arg(seconds)
                       .arg(seconds == 1 ? QString() : QStringLiteral("s"));
    text += output.isEmpty() ? QStringLiteral(", and it has written nothing so far.")
                             : QStringLiteral(". Its output so far:\n\n") + output.join(QLatin1Char('\n'));
    return text + QStringLiteral("\n\nNobody can answer it here if it waits for a key. Stop it, or wait "
                                 "for it to end?");
}

// The box of a program that runs on: Stop ends it (its end then says so), Wait lets it run.
void AskAboutRunningJob(const std::shared_ptr<TRunningJob> &job)
{
    if (!Application || job->asking || !job->program->Running())
        return;
    job->asking = true;
    const std::weak_ptr<TRunningProgram> program = job->program;
    const int answer = Application->ShowBox(TBoxRequest{
        Application->Title(),
        StillRunningText(*job),
        TMsgDlgType::mtConfirmation,
        {TBoxButton{QStringLiteral("Stop"), mrAbort}, TBoxButton{QStringLiteral("Wait"), mrIgnore}},
        [program] {
            const std::shared_ptr<TRunningProgram> running = program.lock();
            return !running || !running->Running();
        }});
    job->asking = false;
    job->answered = true;
    if (answer == mrAbort)
        job->program->Stop();
}

// The user asks again for what runs (Convert Image again, a further OK in the wait window): the box
// comes now, unless the program has only just started (a double click, a key held down), when the
// box comes in its time anyway.
void AskWhenAskedAgain(const std::shared_ptr<TRunningJob> &job)
{
    if (job->answered || job->since.elapsed() >= StillRunningAfterMs)
        AskAboutRunningJob(job);
}

// Keeps the job while it runs and asks about it once it has run on for StillRunningAfterMs.
TProgramExitEvent AsAJob(const QString &key, TProgramExitEvent onExit)
{
    return [key, onExit = std::move(onExit)](const TProgramExit &exit) {
        std::vector<TProgramExitEvent> alsoTold;
        const auto found = RunningJobs().find(key);
        if (found != RunningJobs().end() && !found->second->program->Running()) {
            alsoTold = std::move(found->second->alsoTold);
            RunningJobs().erase(found);
        }
        onExit(exit);
        for (const TProgramExitEvent &waiting : alsoTold)
            waiting(exit);
    };
}

// The box comes StillRunningAfterMs from now if the job still runs and the user has not answered it;
// while the program is still setting itself up, it waits that long again.
void AskWhenStillRunning(const std::weak_ptr<TRunningJob> &job)
{
    QTimer::singleShot(StillRunningAfterMs, Qt::PreciseTimer, QCoreApplication::instance(), [job] {
        const std::shared_ptr<TRunningJob> running = job.lock();
        if (!running || running->answered || !running->program->Running())
            return;
        if (running->program->Preparing())
            AskWhenStillRunning(job);
        else
            AskAboutRunningJob(running);
    });
}

void KeepJob(const QString &key, const QString &programFile, std::shared_ptr<TRunningProgram> program)
{
    if (!program || !program->Running())
        return;
    auto job = std::make_shared<TRunningJob>();
    job->programFile = programFile;
    job->program = std::move(program);
    job->since.start();
    RunningJobs()[key] = job;
    AskWhenStillRunning(job);
}

uint16_t Start(const QString &programFile, const QString &parameters, const QString &workingDirectory,
               TProgramExitEvent onExit, TStartMode mode, const TStartRefusal &refusal)
{
    // A started program is not a window of ours, so it gets no parent window. The texts go whole:
    // a cut text would name another file.
    SlowStartSign sign;
    const bool watched = bool(onExit);
    const QString key = JobKey(programFile, parameters, workingDirectory);
    const TShellStart start = ShellStart(
        programFile, parameters, workingDirectory,
        watched ? sign.Around(AsAJob(key, std::move(onExit))) : TProgramExitEvent(), mode, refusal);
    if (!ShellResult::Succeeded(start.result)) {
        const QString program = programFile.isEmpty() ? QStringLiteral("the program") : Named(programFile);
        ShowError(QStringLiteral("Cannot start %1: %2.").arg(program, start.reason));
    } else if (watched) {
        sign.Started();
        KeepJob(key, programFile, start.running);
    }
    return start.result;
}

// A start of a converter or batch program that already runs as asked: nothing new is started. A
// caller that waits for it is told of its end; the user who started it again is asked about it.
std::optional<uint16_t> JoinRunningJob(const QString &programFile, const QString &parameters,
                                       const QString &workingDirectory, TProgramExitEvent waiting)
{
    const std::shared_ptr<TRunningJob> job = RunningJob(JobKey(programFile, parameters, workingDirectory));
    if (!job)
        return std::nullopt;
    if (waiting)
        job->alsoTold.push_back(std::move(waiting));
    else
        AskWhenAskedAgain(job);
    return ShellResult::Started;
}

TProgramExitEvent Reporting(const QString &programFile, ProgramEnded ended)
{
    return [programFile, ended = std::move(ended)](const TProgramExit &exit) {
        const ProgramEnd end{exit.Succeeded(), exit.Succeeded() ? QString() : FailureText(programFile, exit)};
        // The end arrives as an event of its own, so it goes through the one dispatch.
        if (Application)
            Application->Dispatch([&] { ended(end); });
        else
            ended(end);
    };
}

} // namespace

uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ExitReport report, const TStartRefusal &refusal)
{
    Q_UNUSED(showCommand); // the started program's windows are its own business
    if (report == ExitReport::Ignore)
        return Start(programFile, parameters, workingDirectory, {}, TStartMode::Interactive, refusal);
    if (const std::optional<uint16_t> joined = JoinRunningJob(programFile, parameters, workingDirectory, {}))
        return *joined;
    return Start(programFile, parameters, workingDirectory, Reporting(programFile, ShowProgramFailure),
                 TStartMode::Tool, refusal);
}

uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ProgramEnded ended, const TStartRefusal &refusal)
{
    Q_UNUSED(showCommand);
    TProgramExitEvent reporting = Reporting(programFile, std::move(ended));
    if (const std::optional<uint16_t> joined =
            JoinRunningJob(programFile, parameters, workingDirectory, reporting))
        return *joined;
    return Start(programFile, parameters, workingDirectory, std::move(reporting), TStartMode::Tool, refusal);
}

bool AskAboutRunningProgram(const QString &programFile, const QString &parameters,
                            const QString &workingDirectory)
{
    const std::shared_ptr<TRunningJob> job = RunningJob(JobKey(programFile, parameters, workingDirectory));
    if (!job)
        return false;
    AskWhenAskedAgain(job);
    return true;
}

void ShowProgramFailure(const ProgramEnd &end)
{
    if (!end.succeeded)
        ShowError(end.failure);
}

#include "start/dos/WaitingDosBox.h"

#include "files/FileIdentity.h"
#include "start/dos/CodePage437.h"
#include "start/dos/DosScratch.h"
#include "start/dos/DosStart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

using DosStart::DosLines;
using DosStart::WriteFile;

namespace {

const QString NextJobFileName = QStringLiteral("NEXT.BAT");
const QString ClockFileName = QStringLiteral("CLOCK.COM");
const QString BootEnvironmentFileName = QStringLiteral("BASE.TXT");
const QString LeftEnvironmentFileName = QStringLiteral("ENV.TXT");
const QString DoneFileName = QStringLiteral("DONE.TXT");
const QString JobFolderName = QStringLiteral("JOB");
constexpr QChar OwnDrive = QLatin1Char('Y');

// Without a job for this long, the waiting DOSBox ends.
constexpr int IdleEndMs = 60 * 1000;
// How long a job may wait to be taken: a booting DOSBox takes about 0.64 s before it reads its
// start-up commands, a continued one a few milliseconds.
constexpr int BootTakeMs = 10 * 1000;
constexpr int WaitingTakeMs = 2 * 1000;

bool keptReady = true;

// ---- What the waiting DOSBox runs ----

// The start-up commands: the environment of the boot noted once, then the loop that waits for the
// next job and runs it as a DOSBox of its own runs its start-up commands. Y: is mounted afresh on
// each round, so that DOSBox's cache of the folder never hides the new job file.
QStringList LoopLines(const QString &home)
{
    const QString mountOwn = DosStart::MountLine(OwnDrive, home);
    const QString unmountOwn = QStringLiteral("MOUNT -u %1 >NUL").arg(OwnDrive);
    const QString own = QString(OwnDrive) + QStringLiteral(":\\");
    return {QStringLiteral("@ECHO OFF"),
            mountOwn,
            QStringLiteral("SET >%1%2").arg(own, BootEnvironmentFileName),
            unmountOwn,
            QStringLiteral(":WAIT"),
            mountOwn,
            QStringLiteral("IF EXIST %1%2 GOTO JOB").arg(own, NextJobFileName),
            unmountOwn,
            QStringLiteral("GOTO WAIT"),
            QStringLiteral(":JOB"),
            QStringLiteral("CALL %1%2").arg(own, NextJobFileName),
            QStringLiteral("DEL %1%2").arg(own, NextJobFileName),
            unmountOwn,
            QStringLiteral("C:"),
            QStringLiteral("CALL E:\\RUN.BAT"),
            QStringLiteral("@ECHO OFF"),
            QStringLiteral("Z:"),
            QStringLiteral("SET >E:\\%1").arg(LeftEnvironmentFileName),
            QStringLiteral("ECHO DONE >E:\\%1").arg(DoneFileName),
            QStringLiteral("MOUNT -u C >NUL"),
            QStringLiteral("MOUNT -u D >NUL"),
            QStringLiteral("MOUNT -u E >NUL"),
            QStringLiteral("GOTO WAIT")};
}

void AppendWord(QByteArray &code, int value)
{
    code.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

// A .COM program that sets the DOS date and time to `now` (DOS functions 2Bh and 2Dh) and exits
// with errorlevel 0. DOSBox 0.74 has no DATE or TIME command, and its clock stood still while it
// was stopped.
QByteArray ClockProgram(const QDateTime &now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    QByteArray code;
    code.append("\xb4\x2b\xb9", 3); // mov ah, 2Bh; mov cx, year
    AppendWord(code, date.year());
    code.append('\xba'); // mov dx, month:day
    AppendWord(code, (date.month() << 8) | date.day());
    code.append("\xcd\x21\xb4\x2d\xb9", 5); // int 21h; mov ah, 2Dh; mov cx, hour:minute
    AppendWord(code, (time.hour() << 8) | time.minute());
    code.append('\xba'); // mov dx, second:hundredths
    AppendWord(code, (time.second() << 8) | (time.msec() / 10));
    code.append("\xcd\x21\xb8\x00\x4c\xcd\x21", 7); // int 21h; mov ax, 4C00h; int 21h
    return code;
}

// The variables of a SET listing, name to value, in their order.
QList<QPair<QString, QString>> Variables(const QByteArray &listing)
{
    QList<QPair<QString, QString>> variables;
    for (const QByteArray &line : listing.split('\n')) {
        const QString text = CodePage437::Decode(line.trimmed());
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals > 0)
            variables << qMakePair(text.left(equals), text.mid(equals + 1));
    }
    return variables;
}

// The SET lines that make the environment a job left (`left`) the one of the boot again, in the
// boot's order: every variable is unset and set again once anything differs. A name holding a "%"
// cannot be named on a batch line; no program of DOS's makes one.
QStringList EnvironmentResets(const QByteArray &boot, const QByteArray &left)
{
    const QList<QPair<QString, QString>> bootVariables = Variables(boot);
    const QList<QPair<QString, QString>> leftVariables = Variables(left);
    QStringList lines;
    if (leftVariables == bootVariables)
        return lines;
    for (const auto &variable : leftVariables)
        if (!variable.first.contains(QLatin1Char('%')))
            lines << QStringLiteral("SET %1=").arg(variable.first);
    for (const auto &variable : bootVariables) {
        QString value = variable.second;
        value.replace(QLatin1Char('%'), QStringLiteral("%%"));
        lines << QStringLiteral("SET %1=%2").arg(variable.first, value);
    }
    return lines;
}

// Whether the stopped DOSBox can still be continued for a job: it has not ended, and no signal that
// ends it waits for it to be continued.
bool CanContinue(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    constexpr quint64 endingSignals = (1ULL << (SIGHUP - 1)) | (1ULL << (SIGINT - 1)) |
                                      (1ULL << (SIGQUIT - 1)) | (1ULL << (SIGTERM - 1)) |
                                      (1ULL << (SIGKILL - 1));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("State:") && line.mid(6).trimmed().startsWith('Z'))
            return false;
        if ((line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) &&
            (line.mid(7).trimmed().toULongLong(nullptr, 16) & endingSignals) != 0)
            return false;
    }
    return true;
}

// Written under another name and renamed into place, so that DOSBox never reads half of it.
bool WriteWhole(const QString &path, const QByteArray &bytes)
{
    const QString written = path + QStringLiteral(".new");
    QFile::remove(written);
    return WriteFile(written, bytes) && QFile::rename(written, path);
}

QByteArray ReadEntry(const QString &folder, const QString &name)
{
    const QString entry = EntryMeant(folder + QLatin1Char('/') + name);
    QFile file(entry);
    return !entry.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool HasEntry(const QString &folder, const QString &name)
{
    return !EntryMeant(folder + QLatin1Char('/') + name).isEmpty();
}

// ---- The waiting DOSBox ----

// A job while it runs, in the waiting DOSBox or, after all, in one of its own. Stopping it stops the
// DOSBox that runs it and nothing else: the waiting one then ends, and the next job boots another.
struct TJobState {
    bool ended = false;
    bool stopAsked = false;
    std::shared_ptr<TRunningProgram> dosbox; // the DOSBox that runs it
};

class RunningJob : public TRunningProgram {
public:
    explicit RunningJob(std::shared_ptr<TJobState> state) : state_(std::move(state)) {}
    bool Running() const override { return !state_->ended; }
    QStringList OutputSoFar() const override { return {}; }
    void Stop() override
    {
        if (state_->ended || state_->stopAsked)
            return;
        state_->stopAsked = true;
        if (state_->dosbox)
            state_->dosbox->Stop();
    }

private:
    std::shared_ptr<TJobState> state_;
};

class Emulator {
public:
    Emulator()
    {
        takeTimer_.setSingleShot(true);
        idleTimer_.setSingleShot(true);
        idleTimer_.setInterval(IdleEndMs);
        QObject::connect(&takeTimer_, &QTimer::timeout, [this] { NotTaken(); });
        QObject::connect(&idleTimer_, &QTimer::timeout, [this] { Stop(false); });
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] { Look(); });
    }

    static Emulator &Instance()
    {
        static Emulator *instance = [] {
            qAddPostRoutine([] { Emulator::Instance().Stop(false); });
            return new Emulator;
        }();
        return *instance;
    }

    TShellStart Run(WaitingDosBox::TJob job)
    {
        if (job_ || !keptReady)
            return StartAlone(std::move(job));
        if (pid_ != 0 && !CanContinue(pid_))
            Stop(false);
        const bool booting = pid_ == 0;
        if (booting && !Boot(job.dosbox))
            return StartAlone(std::move(job));
        if (!MoveIn(job))
            return StartAlone(std::move(job));
        if (!HandOver(job)) {
            MoveOut(job);
            Stop(false);
            return StartAlone(std::move(job));
        }
        job_ = std::move(job);
        taken_ = false;
        jobState_ = std::make_shared<TJobState>();
        jobState_->dosbox = emulator_;
        idleTimer_.stop();
        watcher_.addPath(inside_);
        ChildProgram::CountHandedWork(1);
        takeTimer_.start(booting ? BootTakeMs : WaitingTakeMs);
        if (!booting)
            ::kill(pid_, SIGCONT);
        TShellStart started = StartResults::Started();
        started.running = std::make_shared<RunningJob>(jobState_);
        return started;
    }

    // Ends the waiting DOSBox; a job that it runs ends with it, told so unless `quietly`.
    void Stop(bool quietly)
    {
        if (job_)
            MoveOut(*job_);
        const pid_t pid = std::exchange(pid_, 0);
        ++generation_;
        // Only a DOSBox not reaped yet: its number cannot have passed to another process.
        if (pid > 0 && emulator_ && emulator_->Running())
            ::kill(pid, SIGKILL);
        emulator_.reset();
        takeTimer_.stop();
        idleTimer_.stop();
        if (!watcher_.directories().isEmpty())
            watcher_.removePaths(watcher_.directories());
        if (!home_.isEmpty())
            DosScratch::Remove(std::exchange(home_, QString()));
        bootEnvironment_.clear();
        resets_.clear();
        if (std::optional<WaitingDosBox::TJob> job = std::exchange(job_, std::nullopt)) {
            TProgramExit killed;
            killed.signalled = true;
            killed.status = SIGKILL;
            Report(std::move(*job), std::exchange(jobState_, nullptr), killed, quietly);
        }
    }

    int ProcessId() const { return int(pid_); }
    void SetIdleEnd(int milliseconds) { idleTimer_.setInterval(milliseconds); }

    QString JobFolder(const QString &scratch) const
    {
        return job_ && job_->scratch == scratch && !inside_.isEmpty() ? inside_ : scratch;
    }

private:
    static TShellStart StartAlone(WaitingDosBox::TJob job) { return job.startAlone(std::move(job.ended)); }

    // Starts DOSBox on the loop. It ends with us, however we end; what it leaves (its folder) goes.
    bool Boot(const QString &dosbox)
    {
        QString reason;
        home_ = DosScratch::Make(reason);
        if (home_.isEmpty())
            return false;
        if (!DosStart::MountPathProblem(home_).isEmpty() ||
            !WriteFile(DosStart::ConfigurationFile(home_), DosStart::Configuration(LoopLines(home_)))) {
            DosScratch::Remove(std::exchange(home_, QString()));
            return false;
        }
        const int generation = ++generation_;
        ChildProgram::TOptions options;
        options.environment << QStringLiteral("SDL_AUDIODRIVER=dummy")
                            << QStringLiteral("SDL_VIDEODRIVER=dummy");
        options.keptReady = true;
        options.endsWithUs = true;
        options.scratchDirectory = home_;
        const QString home = home_;
        // Our orderly end killed it, and no exit event tells of that.
        options.cleanUp = [this, generation, home] {
            DosScratch::Remove(home);
            if (generation == generation_)
                Forget();
        };
        options.started = [this, home](int pid) {
            pid_ = pid_t(pid);
            DosScratch::RecordUser(home, pid);
        };
        const QStringList arguments{QStringLiteral("-conf"), DosStart::ConfigurationFile(home_)};
        const TShellStart started = ChildProgram::Spawn(
            dosbox, arguments, home_,
            [this, generation](const TProgramExit &exit) { Ended(generation, exit); }, options);
        if (!ShellResult::Succeeded(started.result)) {
            pid_ = 0;
            DosScratch::Remove(std::exchange(home_, QString()));
            return false;
        }
        emulator_ = started.running;
        watcher_.addPath(home_);
        return true;
    }

    // The DOSBox is gone without an exit event: nothing is left to end, a job it ran is over.
    void Forget()
    {
        pid_ = 0;
        emulator_.reset();
        Stop(true);
    }

    // While the job is here, its scratch directory lies in our folder (renamed, links and all): should
    // we die, it goes with the folder, which the waiting DOSBox's warden removes. (A warden of its
    // own would cost a fork of our process, about 1.7 ms a job.) The mount lines follow it.
    bool MoveIn(WaitingDosBox::TJob &job)
    {
        const QString inside = home_ + QLatin1Char('/') + JobFolderName;
        if (::rename(QFile::encodeName(job.scratch).constData(), QFile::encodeName(inside).constData()) != 0)
            return false;
        inside_ = inside;
        const QString from =
            QLatin1Char('"') + QString(job.scratch).replace(QLatin1Char('%'), QStringLiteral("%%"));
        const QString to = QLatin1Char('"') + QString(inside).replace(QLatin1Char('%'), QStringLiteral("%%"));
        for (QString &line : job.mountLines)
            line.replace(from, to);
        return true;
    }

    // The scratch directory back where the job's start put it, for its results and its clean-up.
    void MoveOut(const WaitingDosBox::TJob &job)
    {
        if (inside_.isEmpty())
            return;
        watcher_.removePath(inside_);
        ::rename(QFile::encodeName(inside_).constData(), QFile::encodeName(job.scratch).constData());
        inside_.clear();
    }

    bool HandOver(const WaitingDosBox::TJob &job)
    {
        if (bootEnvironment_.isEmpty())
            bootEnvironment_ = ReadEntry(home_, BootEnvironmentFileName);
        QStringList lines{QStringLiteral("@ECHO OFF")};
        lines << resets_ << job.mountLines << QString(OwnDrive) + QStringLiteral(":\\") + ClockFileName;
        DosScratch::RecordUser(inside_, int(pid_));
        return WriteFile(home_ + QLatin1Char('/') + ClockFileName,
                         ClockProgram(QDateTime::currentDateTime())) &&
               WriteWhole(home_ + QLatin1Char('/') + NextJobFileName, DosLines(lines));
    }

    // A change in the folder of the waiting DOSBox or of the job: the job taken, or done.
    void Look()
    {
        if (!job_)
            return;
        if (!taken_ && !HasEntry(home_, NextJobFileName)) {
            taken_ = true;
            takeTimer_.stop();
        }
        if (taken_ && HasEntry(inside_, DoneFileName))
            Finish();
    }

    void Finish()
    {
        ::kill(pid_, SIGSTOP);
        WaitingDosBox::TJob job = std::move(*job_);
        job_.reset();
        if (bootEnvironment_.isEmpty())
            bootEnvironment_ = ReadEntry(home_, BootEnvironmentFileName);
        resets_ = EnvironmentResets(bootEnvironment_, ReadEntry(inside_, LeftEnvironmentFileName));
        MoveOut(job);
        idleTimer_.start();
        Report(std::move(job), std::exchange(jobState_, nullptr), TProgramExit{}, false);
    }

    // The job never left its file: the waiting DOSBox died or hangs. The job runs alone instead.
    void NotTaken()
    {
        if (!job_ || taken_)
            return;
        WaitingDosBox::TJob job = std::move(*job_);
        job_.reset();
        MoveOut(job);
        const std::shared_ptr<TJobState> state = std::exchange(jobState_, nullptr);
        Stop(true);
        ChildProgram::CountHandedWork(-1);
        RunAloneAfterAll(std::move(job), state);
    }

    // The job in a DOSBox of its own; the job's handle now stops that one.
    static void RunAloneAfterAll(WaitingDosBox::TJob job, const std::shared_ptr<TJobState> &state)
    {
        TProgramExitEvent ended = [state, ended = std::move(job.ended)](const TProgramExit &exit) {
            state->ended = true;
            if (ended)
                ended(exit);
        };
        job.ended = ended;
        const TShellStart started = StartAlone(std::move(job));
        state->dosbox = started.running;
        if (state->stopAsked && started.running)
            started.running->Stop();
        if (ShellResult::Succeeded(started.result))
            return;
        TProgramExit failed;
        failed.unfinished = true;
        failed.lastOutput << started.reason;
        ended(failed);
    }

    void Ended(int generation, const TProgramExit &exit)
    {
        if (generation != generation_)
            return;
        pid_ = 0;
        emulator_.reset();
        std::optional<WaitingDosBox::TJob> job = std::exchange(job_, std::nullopt);
        if (job)
            MoveOut(*job);
        const std::shared_ptr<TJobState> state = std::exchange(jobState_, nullptr);
        const bool taken = taken_;
        Stop(true);
        if (!job)
            return;
        // A job that was taken, or that the user stopped, ends here as in a DOSBox of its own.
        if (taken || (state && state->stopAsked)) {
            Report(std::move(*job), state, exit, false);
            return;
        }
        ChildProgram::CountHandedWork(-1);
        RunAloneAfterAll(std::move(*job), state);
    }

    // Tells the job its end from the event loop (as any program's end is told); the work counted
    // for it ends after that.
    static void Report(WaitingDosBox::TJob job, const std::shared_ptr<TJobState> &state,
                       const TProgramExit &exit, bool quietly)
    {
        if (state)
            state->ended = true;
        // Untold (our orderly end), nobody reads the job's results: its scratch directory goes here.
        if (quietly || !QCoreApplication::instance()) {
            DosScratch::Remove(job.scratch);
            ChildProgram::CountHandedWork(-1);
            return;
        }
        QTimer::singleShot(0, QCoreApplication::instance(), [ended = std::move(job.ended), exit] {
            if (ended)
                ended(exit);
            ChildProgram::CountHandedWork(-1);
        });
    }

    pid_t pid_ = 0;
    int generation_ = 0;
    QString home_;
    std::shared_ptr<TRunningProgram> emulator_;
    std::optional<WaitingDosBox::TJob> job_;
    std::shared_ptr<TJobState> jobState_;
    QString inside_; // the job's scratch directory while it lies in ours
    bool taken_ = false;
    QByteArray bootEnvironment_;
    QStringList resets_;
    QTimer takeTimer_;
    QTimer idleTimer_;
    QFileSystemWatcher watcher_;
};

} // namespace

namespace WaitingDosBox {

TShellStart Run(TJob job)
{
    return Emulator::Instance().Run(std::move(job));
}

void SetKeptReady(bool kept)
{
    keptReady = kept;
    if (!kept)
        End();
}

void SetIdleEnd(int milliseconds)
{
    Emulator::Instance().SetIdleEnd(milliseconds);
}

QString JobFolder(const QString &scratch)
{
    return Emulator::Instance().JobFolder(scratch);
}

int ProcessId()
{
    return Emulator::Instance().ProcessId();
}

void End()
{
    Emulator::Instance().Stop(false);
}

} // namespace WaitingDosBox

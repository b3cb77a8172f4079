#include "start/program/ChildProgram.h"
#include "base/VisibleText.h"
#include "start/program/Warden.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

using StartResults::Failure;

namespace {

// ---- Watching a started program ----

// The end of the program's output: enough for the last lines of an error message, never more.
class OutputTail {
public:
    static constexpr qsizetype KeptBytes = ChildProgram::KeptOutputBytes;

    void Append(const char *data, qsizetype size)
    {
        bytes_.append(data, size);
        if (bytes_.size() > 2 * KeptBytes) {
            bytes_.remove(0, bytes_.size() - KeptBytes);
            cut_ = true;
        }
    }

    QStringList LastLines() const
    {
        return ChildProgram::LastOutputLines(
            bytes_, cut_, [](const QByteArray &line) { return QString::fromLocal8Bit(line); });
    }

private:
    QByteArray bytes_;
    bool cut_ = false;
};

int OpenPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

void LetGoOfRunningPrograms();

// What the watch of one program and the handles given out for it share: the program's output so far
// and whether it still runs. The handles may outlive the watch.
struct TWatched {
    pid_t pid = 0;
    bool reaped = false;
    bool stopAsked = false;
    OutputTail tail;
};

// Signals the program's process group (it leads one: it leads its session), or the program alone
// if the group is gone. Only while it has not been reaped: until then its number cannot pass to
// another process.
void SignalGroup(const TWatched &watched, int signal)
{
    if (watched.reaped)
        return;
    if (::kill(-watched.pid, signal) != 0)
        ::kill(watched.pid, signal);
}

class RunningChild : public TRunningProgram {
public:
    explicit RunningChild(std::shared_ptr<TWatched> watched) : watched_(std::move(watched)) {}
    bool Running() const override { return !watched_->reaped; }
    QStringList OutputSoFar() const override { return watched_->tail.LastLines(); }
    void Stop() override
    {
        if (watched_->reaped || watched_->stopAsked)
            return;
        watched_->stopAsked = true;
        SignalGroup(*watched_, SIGTERM);
        QTimer::singleShot(ChildProgram::StopGraceMs, QCoreApplication::instance(),
                           [weak = std::weak_ptr<TWatched>(watched_)] {
                               if (const std::shared_ptr<TWatched> watched = weak.lock())
                                   SignalGroup(*watched, SIGKILL);
                           });
    }

private:
    std::shared_ptr<TWatched> watched_;
};

// One started program: reaped when its pidfd says it ended, its output pipe (if any) drained until
// the last writer closes it. It deletes itself when both are done.
class ProgramWatch {
public:
    ProgramWatch(std::shared_ptr<TWatched> watched, int output, TProgramExitEvent onExit,
                 const ChildProgram::TOptions &options)
        : watched_(std::move(watched)), output_(output), onExit_(std::move(onExit)),
          endsWithUs_(options.endsWithUs), cleanUp_(options.cleanUp), counted_(!options.keptReady),
          outputOutlivesIt_(options.outputOutlivesIt)
    {
        Watches().insert(this);
        static const bool handOverRegistered = [] {
            qAddPostRoutine(LetGoOfRunningPrograms);
            return true;
        }();
        Q_UNUSED(handOverRegistered);
        if (endsWithUs_ && !options.scratchDirectory.isEmpty())
            warden_.Watch(watched_->pid, QFile::encodeName(options.scratchDirectory));
        pidfd_ = OpenPidfd(watched_->pid);
        if (pidfd_ >= 0) {
            ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
            exitNotifier_ = std::make_unique<QSocketNotifier>(pidfd_, QSocketNotifier::Read);
            QObject::connect(exitNotifier_.get(), &QSocketNotifier::activated, [this] { Reap(); });
        } else {
            // A kernel without pidfds: look for the end now and then.
            poll_ = std::make_unique<QTimer>();
            poll_->setInterval(50);
            QObject::connect(poll_.get(), &QTimer::timeout, [this] { Reap(); });
            poll_->start();
        }
        if (output_ >= 0) {
            outputNotifier_ = std::make_unique<QSocketNotifier>(output_, QSocketNotifier::Read);
            QObject::connect(outputNotifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
        }
    }
    ~ProgramWatch()
    {
        Watches().erase(this);
        exitNotifier_.reset();
        outputNotifier_.reset();
        if (pidfd_ >= 0)
            ::close(pidfd_);
        if (output_ >= 0)
            ::close(output_);
    }
    ProgramWatch(const ProgramWatch &) = delete;
    ProgramWatch &operator=(const ProgramWatch &) = delete;

    static std::set<ProgramWatch *> &Watches()
    {
        static std::set<ProgramWatch *> watches;
        return watches;
    }

    bool Counted() const { return counted_ && !(outputOutlivesIt_ && watched_->reaped); }

    // For the hand-over at our end: the output pipe leaves this watch.
    int TakeOutput()
    {
        outputNotifier_.reset();
        return std::exchange(output_, -1);
    }

    bool TiedToUs() const { return endsWithUs_; }

    // Our orderly end: a child that ends with us is killed with its group and waited for, and what it
    // leaves is cleaned up; any other runs on. True when it was ended: nothing is left to watch.
    bool EndIfTiedToUs()
    {
        if (!endsWithUs_ || watched_->reaped)
            return false;
        exitNotifier_.reset();
        poll_.reset();
        onExit_ = nullptr;
        SignalGroup(*watched_, SIGKILL);
        int status = 0;
        while (::waitpid(watched_->pid, &status, 0) < 0 && errno == EINTR) {
        }
        watched_->reaped = true;
        CleanUp();
        return true;
    }

private:
    void CleanUp()
    {
        if (cleanUp_)
            std::exchange(cleanUp_, nullptr)();
        warden_.Release();
    }

    void Drain()
    {
        char buffer[4096];
        while (output_ >= 0) {
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got > 0) {
                watched_->tail.Append(buffer, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // End of file (every writer closed it) or a broken pipe: nothing more will come.
            outputNotifier_.reset();
            ::close(output_);
            output_ = -1;
        }
        FinishIfDone();
    }

    void Reap()
    {
        int status = 0;
        pid_t got;
        do
            got = ::waitpid(watched_->pid, &status, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == 0)
            return; // a spurious wake-up: still running
        exitNotifier_.reset();
        poll_.reset();
        if (pidfd_ >= 0) {
            ::close(pidfd_);
            pidfd_ = -1;
        }
        watched_->reaped = true;
        TProgramExit exit;
        exit.stopped = watched_->stopAsked;
        if (got > 0 && WIFSIGNALED(status)) {
            exit.signalled = true;
            exit.status = WTERMSIG(status);
        } else if (got > 0) {
            exit.status = WEXITSTATUS(status);
        } // else someone else reaped it (a waitpid(-1) elsewhere): its status is lost, none is reported
        // What the program wrote before it ended is in the pipe by now; a child it left behind may
        // still hold the pipe open, so only what is there is read.
        if (output_ >= 0)
            Drain();
        exit.lastOutput = watched_->tail.LastLines();
        if (onExit_) {
            // Run from the event loop, not from inside this notifier: the event may show a modal box.
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [onExit = std::move(onExit_), exit] { onExit(exit); });
            // Whoever is told of the end cleans up, after reading what the child left.
            cleanUp_ = nullptr;
        }
        CleanUp();
        FinishIfDone();
    }

    void FinishIfDone()
    {
        if (watched_->reaped && output_ < 0 && !finishing_) {
            finishing_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [this] { delete this; });
        }
    }

    std::shared_ptr<TWatched> watched_;
    int pidfd_ = -1;
    int output_ = -1;
    bool finishing_ = false;
    TProgramExitEvent onExit_;
    bool endsWithUs_;
    std::function<void()> cleanUp_;
    bool counted_;
    bool outputOutlivesIt_;
    Warden warden_;
    std::unique_ptr<QSocketNotifier> exitNotifier_;
    std::unique_ptr<QSocketNotifier> outputNotifier_;
    std::unique_ptr<QTimer> poll_;
};

// ---- The hand-over at our end ----
// Only async-signal-safe calls in the drainer: the parent has threads.

// Closes every descriptor above 2 but `kept` (sorted).
void CloseAllBut(const std::vector<int> &kept)
{
    unsigned int from = 3;
    for (const int fd : kept) {
        if (unsigned(fd) > from)
            ::close_range(from, unsigned(fd) - 1, 0);
        from = unsigned(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

// Reads what one ready pipe holds and throws it away; false once it is closed (every writer gone).
bool ReadAway(pollfd &entry)
{
    char buffer[4096];
    const ssize_t got = ::read(entry.fd, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        ::close(entry.fd);
        entry.fd = -1;
        return false;
    }
    return true;
}

// Reads the pipes until every one of them is closed.
void DrainUntilClosed(std::vector<pollfd> &polled)
{
    size_t open = polled.size();
    while (open > 0) {
        if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR)
            return;
        for (pollfd &entry : polled)
            if (entry.fd >= 0 && entry.revents != 0 && !ReadAway(entry))
                --open;
    }
}

// A forked drainer, in a session of its own, takes the pipes over and reads them until they close.
void HandOverOutputPipes(std::vector<int> pipes)
{
    std::sort(pipes.begin(), pipes.end());
    std::vector<pollfd> polled;
    polled.reserve(pipes.size());
    for (const int fd : pipes)
        polled.push_back(pollfd{fd, POLLIN, 0});
    const pid_t drainer = ::fork();
    if (drainer == 0) {
        ::setsid();
        CloseAllBut(pipes);
        DrainUntilClosed(polled);
        ::_exit(0);
    }
    for (const int fd : pipes)
        ::close(fd);
}

// Our end: a program still running outlives us and is adopted by init, which reaps it. One that
// still holds its output pipe would die of a broken pipe at its next write: the pipes are handed over.
void LetGoOfRunningPrograms()
{
    ChildProgram::EndChildrenTiedToUs();
    std::vector<int> pipes;
    for (ProgramWatch *watch : ProgramWatch::Watches()) {
        if (watch->TiedToUs())
            continue; // ended above: what it left in its pipe is nobody's any more
        const int output = watch->TakeOutput();
        if (output >= 0)
            pipes.push_back(output);
    }
    if (!pipes.empty())
        HandOverOutputPipes(pipes);
    const std::set<ProgramWatch *> watches = ProgramWatch::Watches();
    for (ProgramWatch *watch : watches)
        delete watch;
}

// ---- Starting ----

// A descriptor of ours above 2, so that the child's dup2 onto 1 and 2 never meets it there.
int AboveStandardOnes(int fd)
{
    if (fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// The texts of a zero-terminated list of C strings, and the list pointing into them.
class CStringList {
public:
    void Add(QByteArray text) { texts_.push_back(std::move(text)); }
    char **Pointers()
    {
        pointers_.clear();
        pointers_.reserve(texts_.size() + 1);
        for (QByteArray &text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<QByteArray> texts_;
    std::vector<char *> pointers_;
};

// Our environment with `settings` ("NAME=value") put in, each replacing a variable of that name.
CStringList EnvironmentWith(const QStringList &settings)
{
    CStringList list;
    std::vector<QByteArray> added;
    added.reserve(size_t(settings.size()));
    for (const QString &setting : settings)
        added.push_back(setting.toLocal8Bit());
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray text(*variable);
        const qsizetype equals = text.indexOf('=');
        const QByteArray name = text.left(equals + 1);
        const bool replaced =
            equals > 0 && std::any_of(added.begin(), added.end(), [&name](const QByteArray &setting) {
                return setting.startsWith(name);
            });
        if (!replaced)
            list.Add(text);
    }
    for (QByteArray &setting : added)
        list.Add(std::move(setting));
    return list;
}

// A session of its own, nothing blocked and every signal at its default (we may ignore SIGPIPE).
void StartInASessionOfItsOwn(SpawnSetup &setup)
{
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&setup.attributes_,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&setup.attributes_, &none);
    posix_spawnattr_setsigdefault(&setup.attributes_, &all);
}

void CloseBoth(const int (&output)[2])
{
    for (const int fd : output)
        if (fd >= 0)
            ::close(fd);
}

// The pipe that carries the child's standard output and error to us, both ends above 2.
TShellStart OpenOutputPipe(int (&output)[2])
{
    if (::pipe2(output, O_CLOEXEC) != 0)
        return Failure(ShellResult::OutOfResources, StartResults::SystemText(errno));
    output[0] = AboveStandardOnes(output[0]);
    output[1] = AboveStandardOnes(output[1]);
    if (output[0] < 0 || output[1] < 0) {
        const int error = errno;
        CloseBoth(output);
        return Failure(ShellResult::OutOfResources, StartResults::SystemText(error));
    }
    return StartResults::Started();
}

// What a start hands to the system, made before anything runs.
struct TChildLaunch {
    QByteArray program;
    CStringList argv;
    CStringList environment;
    QByteArray directory; // empty: ours
    int output = -1;      // the pipe the child's output goes to, or -1: ours
    int input = -1;       // what becomes the child's standard input, or -1: ours
};

// The ordinary start: the child outlives us.
int LaunchOnItsOwn(TChildLaunch &launch, pid_t &pid)
{
    SpawnSetup setup;
    StartInASessionOfItsOwn(setup);
    if (launch.output >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions_, launch.output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions_, launch.output, STDERR_FILENO);
    }
    if (launch.input >= 0)
        posix_spawn_file_actions_adddup2(&setup.actions_, launch.input, STDIN_FILENO);
    // Our own descriptors (settings file, sockets, the pipe's other copies) are none of its business.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);
    if (!launch.directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.actions_, launch.directory.constData());
    return ::posix_spawn(&pid, launch.program.constData(), &setup.actions_, &setup.attributes_,
                         launch.argv.Pointers(), launch.environment.Pointers());
}

// In the forked child of a start tied to us, up to its exec: system calls only (we have threads).
// On failure the reason goes back through `report`.
[[noreturn]] void FailTiedChild(int report)
{
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void BecomeTiedChild(TChildLaunch &launch, pid_t parent, int report, char **argv, char **envp)
{
    ::setsid();
    // The signal comes when we die; if we died before it was set, it never would.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        FailTiedChild(report);
    if (::getppid() != parent)
        ::_exit(127);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.output >= 0 &&
        (::dup2(launch.output, STDOUT_FILENO) < 0 || ::dup2(launch.output, STDERR_FILENO) < 0))
        FailTiedChild(report);
    if (launch.input >= 0 && ::dup2(launch.input, STDIN_FILENO) < 0)
        FailTiedChild(report);
    if (!launch.directory.isEmpty() && ::chdir(launch.directory.constData()) != 0)
        FailTiedChild(report);
    // The report line stays open (it closes on exec); nothing else of ours goes along.
    CloseAllButOne(report);
    ::execve(launch.program.constData(), argv, envp);
    FailTiedChild(report);
}

// The start of a child that ends with us: forked, since a parent-death signal must be set in the
// child itself. Returns 0 or the error of the failed start, as posix_spawn does.
int LaunchTiedToUs(TChildLaunch &launch, pid_t &pid)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // Above 2, so that the child's dup2 onto 1 and 2 never meets it.
    report[0] = AboveStandardOnes(report[0]);
    report[1] = AboveStandardOnes(report[1]);
    if (report[0] < 0 || report[1] < 0) {
        const int error = errno;
        CloseBoth(report);
        return error;
    }
    char **argv = launch.argv.Pointers();
    char **envp = launch.environment.Pointers();
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0)
        BecomeTiedChild(launch, parent, report[1], argv, envp);
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return forkError;
    }
    int error = 0;
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    return 0;
}

} // namespace

namespace ChildProgram {

QStringList LastOutputLines(const QByteArray &output, bool cut,
                            const std::function<QString(const QByteArray &)> &decode)
{
    QByteArray kept = output.right(KeptOutputBytes);
    // A line that lost its beginning (or a character that lost its first bytes) is dropped.
    if (cut || kept.size() < output.size()) {
        const qsizetype newline = kept.indexOf('\n');
        if (newline >= 0)
            kept.remove(0, newline + 1);
    }
    // A lone carriage return (a progress line written over) starts a line too.
    kept.replace("\r\n", "\n");
    kept.replace('\r', '\n');
    QStringList lines;
    for (const QByteArray &line : kept.split('\n')) {
        const QString text = VisibleText(decode(line)).trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    return lines.mid(qMax<qsizetype>(0, lines.size() - KeptOutputLines));
}

TShellStart Spawn(const QString &program, const QStringList &arguments, const QString &directory,
                  TProgramExitEvent onExit, const TOptions &options)
{
    TChildLaunch launch;
    launch.program = QFile::encodeName(program);
    launch.argv.Add(launch.program);
    for (const QString &argument : arguments)
        launch.argv.Add(argument.toLocal8Bit());
    launch.environment = EnvironmentWith(options.environment);
    launch.directory = QFile::encodeName(directory);
    int output[2] = {-1, -1};
    if (onExit) {
        TShellStart piped = OpenOutputPipe(output);
        if (!ShellResult::Succeeded(piped.result))
            return piped;
    }
    launch.output = output[1];
    launch.input = options.input;
    pid_t pid = 0;
    const int error = options.endsWithUs ? LaunchTiedToUs(launch, pid) : LaunchOnItsOwn(launch, pid);
    if (output[1] >= 0)
        ::close(output[1]);
    if (error != 0) {
        if (output[0] >= 0)
            ::close(output[0]);
        return StartResults::FailureOfSpawn(error);
    }
    if (output[0] >= 0)
        ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    auto watched = std::make_shared<TWatched>();
    watched->pid = pid;
    const bool watchedStart = bool(onExit);
    new ProgramWatch(watched, output[0], std::move(onExit), options); // deletes itself once reaped
    if (options.started)
        options.started(int(pid));
    TShellStart started = StartResults::Started();
    if (watchedStart)
        started.running = std::make_shared<RunningChild>(watched);
    return started;
}

namespace {
std::vector<std::function<void()>> &OrderlyEndActions()
{
    static std::vector<std::function<void()>> actions;
    return actions;
}
} // namespace

void AtOrderlyEnd(std::function<void()> action)
{
    OrderlyEndActions().push_back(std::move(action));
}

void EndChildrenTiedToUs()
{
    for (const std::function<void()> &action : OrderlyEndActions())
        action();
    const std::set<ProgramWatch *> watches = ProgramWatch::Watches();
    for (ProgramWatch *watch : watches)
        if (watch->EndIfTiedToUs())
            delete watch;
}

} // namespace ChildProgram

namespace {
int handedWork = 0;
} // namespace

void ChildProgram::CountHandedWork(int change)
{
    handedWork += change;
}

int WatchedProgramCount()
{
    const std::set<ProgramWatch *> &watches = ProgramWatch::Watches();
    return handedWork + int(std::count_if(watches.begin(), watches.end(),
                                          [](const ProgramWatch *watch) { return watch->Counted(); }));
}

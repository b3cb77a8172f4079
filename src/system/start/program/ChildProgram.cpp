#include "start/program/ChildProgram.h"
#include "base/VisibleText.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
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

// One started program: reaped when its pidfd says it ended, its output pipe (if any) drained until
// the last writer closes it. It deletes itself when both are done.
class ProgramWatch {
public:
    ProgramWatch(pid_t pid, int output, TProgramExitEvent onExit)
        : pid_(pid), output_(output), onExit_(std::move(onExit))
    {
        Watches().insert(this);
        static const bool handOverRegistered = [] {
            qAddPostRoutine(LetGoOfRunningPrograms);
            return true;
        }();
        Q_UNUSED(handOverRegistered);
        pidfd_ = OpenPidfd(pid_);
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

    static std::set<ProgramWatch *> &Watches()
    {
        static std::set<ProgramWatch *> watches;
        return watches;
    }

    // For the hand-over at our end: the output pipe leaves this watch.
    int TakeOutput()
    {
        outputNotifier_.reset();
        return std::exchange(output_, -1);
    }

private:
    void Drain()
    {
        char buffer[4096];
        while (output_ >= 0) {
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got > 0) {
                tail_.Append(buffer, got);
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
            got = ::waitpid(pid_, &status, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == 0)
            return; // a spurious wake-up: still running
        exitNotifier_.reset();
        poll_.reset();
        if (pidfd_ >= 0) {
            ::close(pidfd_);
            pidfd_ = -1;
        }
        reaped_ = true;
        TProgramExit exit;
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
        exit.lastOutput = tail_.LastLines();
        if (onExit_) {
            // Run from the event loop, not from inside this notifier: the event may show a modal box.
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [onExit = std::move(onExit_), exit] { onExit(exit); });
        }
        FinishIfDone();
    }

    void FinishIfDone()
    {
        if (reaped_ && output_ < 0 && !finishing_) {
            finishing_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [this] { delete this; });
        }
    }

    pid_t pid_;
    int pidfd_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    bool finishing_ = false;
    TProgramExitEvent onExit_;
    OutputTail tail_;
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
    std::vector<int> pipes;
    for (ProgramWatch *watch : ProgramWatch::Watches()) {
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
    const QByteArray programName = QFile::encodeName(program);
    CStringList argv;
    argv.Add(programName);
    for (const QString &argument : arguments)
        argv.Add(argument.toLocal8Bit());
    CStringList environment = EnvironmentWith(options.environment);
    const QByteArray workingDirectory = QFile::encodeName(directory);

    SpawnSetup setup;
    StartInASessionOfItsOwn(setup);
    int output[2] = {-1, -1};
    if (onExit) {
        TShellStart piped = OpenOutputPipe(output);
        if (!ShellResult::Succeeded(piped.result))
            return piped;
        posix_spawn_file_actions_adddup2(&setup.actions_, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions_, output[1], STDERR_FILENO);
    }
    // Our own descriptors (settings file, sockets, the pipe's other copies) are none of its business.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.actions_, workingDirectory.constData());

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, programName.constData(), &setup.actions_, &setup.attributes_,
                                    argv.Pointers(), environment.Pointers());
    if (output[1] >= 0)
        ::close(output[1]);
    if (error != 0) {
        if (output[0] >= 0)
            ::close(output[0]);
        return StartResults::FailureOfSpawn(error);
    }
    if (output[0] >= 0)
        ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    new ProgramWatch(pid, output[0], std::move(onExit)); // deletes itself once the program is reaped
    if (options.started)
        options.started(int(pid));
    return StartResults::Started();
}

} // namespace ChildProgram

int WatchedProgramCount()
{
    return int(ProgramWatch::Watches().size());
}

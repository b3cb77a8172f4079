#include "ShellApi.h"

#include "FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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

TShellStart Failure(uint16_t result, const QString &reason)
{
    return TShellStart{result, reason};
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Tells "no such file" from "no such directory" the way the old shell did.
TShellStart FailureOfMissing(const QString &absolutePath, int error)
{
    if (error == ENOTDIR)
        return Failure(ShellResult::PathNotFound, QStringLiteral("a part of its path is not a directory"));
    if (error == EACCES)
        return Failure(ShellResult::AccessDenied, QStringLiteral("permission denied"));
    if (error != ENOENT)
        return Failure(ShellResult::FileNotFound, SystemText(error));
    const QString directoryPart =
        absolutePath.left(qMax<qsizetype>(1, absolutePath.lastIndexOf(QLatin1Char('/'))));
    return FileSystem::IsDirectoryAt(directoryPart)
               ? Failure(ShellResult::FileNotFound, QStringLiteral("no such file"))
               : Failure(ShellResult::PathNotFound, QStringLiteral("no such directory"));
}

enum class FileKind { Program, Document, Failed };

struct ResolvedFile {
    FileKind kind = FileKind::Failed;
    QString path; // absolute
    TShellStart failure;
};

ResolvedFile ResolveFile(const QString &file)
{
    ResolvedFile resolved;
    if (file.isEmpty()) {
        resolved.failure = Failure(ShellResult::FileNotFound, QStringLiteral("no program file is set"));
        return resolved;
    }
    if (!file.contains(QLatin1Char('/'))) {
        resolved.path = FindOnPath(file);
        if (!resolved.path.isEmpty())
            resolved.kind = FileKind::Program;
        else
            resolved.failure = Failure(ShellResult::FileNotFound, QStringLiteral("no such program in PATH"));
        return resolved;
    }
    resolved.path = AbsoluteFromCurrent(file);
    const QByteArray name = QFile::encodeName(resolved.path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        resolved.failure = FailureOfMissing(resolved.path, errno);
    } else if (S_ISDIR(info.st_mode)) {
        resolved.failure = Failure(ShellResult::AccessDenied, QStringLiteral("it is a directory"));
    } else if (!S_ISREG(info.st_mode)) {
        // A device, a pipe, a socket: nothing to start.
        resolved.failure = Failure(ShellResult::AccessDenied, QStringLiteral("it is not a regular file"));
    } else {
        resolved.kind = ::access(name.constData(), X_OK) == 0 ? FileKind::Program : FileKind::Document;
    }
    return resolved;
}

TShellStart CheckWorkingDirectory(const QString &directory)
{
    const TShellStart fine{ShellResult::Started, QString()};
    if (directory.isEmpty())
        return fine;
    struct stat info {};
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return errno == EACCES ? Failure(ShellResult::AccessDenied, QStringLiteral("permission denied on "
                                                                                   "the working directory"))
                               : Failure(ShellResult::PathNotFound,
                                         QStringLiteral("the working directory does not exist"));
    return S_ISDIR(info.st_mode) ? fine
                                 : Failure(ShellResult::PathNotFound,
                                           QStringLiteral("the working directory is not a directory"));
}

// The error of a spawn that reached exec: what the system said about running the file.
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
        return Failure(ShellResult::AccessDenied,
                       QStringLiteral("the system cannot run this file (%1)").arg(SystemText(error)));
    }
}

// ---- Watching a started program ----

// The end of the program's output: enough for the last lines of an error message, never more.
class OutputTail {
public:
    static constexpr qsizetype KeptBytes = 2048;
    static constexpr int KeptLines = 10;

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
        QByteArray kept = bytes_.right(KeptBytes);
        // A line that lost its beginning (or a character that lost its first bytes) is dropped.
        if (cut_ || kept.size() < bytes_.size()) {
            const qsizetype newline = kept.indexOf('\n');
            if (newline >= 0)
                kept.remove(0, newline + 1);
        }
        // A lone carriage return (a progress line written over) starts a line too.
        kept.replace("\r\n", "\n");
        kept.replace('\r', '\n');
        QStringList lines;
        for (const QByteArray &line : kept.split('\n')) {
            const QString text = VisibleText(QString::fromLocal8Bit(line)).trimmed();
            if (!text.isEmpty())
                lines << text;
        }
        return lines.mid(qMax<qsizetype>(0, lines.size() - KeptLines));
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

// A forked drainer, in a session of its own, takes the pipes over and reads them until they close.
void HandOverOutputPipes(std::vector<int> pipes)
{
    std::sort(pipes.begin(), pipes.end());
    std::vector<pollfd> polled;
    for (const int fd : pipes)
        polled.push_back(pollfd{fd, POLLIN, 0});
    const pid_t drainer = ::fork();
    if (drainer == 0) {
        // Only async-signal-safe calls from here on: the parent has threads.
        ::setsid();
        unsigned int from = 3;
        for (const int fd : pipes) {
            if (unsigned(fd) > from)
                ::close_range(from, unsigned(fd) - 1, 0);
            from = unsigned(fd) + 1;
        }
        ::close_range(from, ~0U, 0);
        size_t open = polled.size();
        char buffer[4096];
        while (open > 0) {
            if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR)
                break;
            for (pollfd &entry : polled) {
                if (entry.fd < 0 || entry.revents == 0)
                    continue;
                const ssize_t got = ::read(entry.fd, buffer, sizeof buffer);
                if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                    ::close(entry.fd);
                    entry.fd = -1;
                    --open;
                }
            }
        }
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
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

TShellStart Spawn(const QString &program, const QStringList &arguments, const QString &directory,
                  TProgramExitEvent onExit)
{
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

    SpawnSetup setup;
    // A session of its own, nothing blocked and every signal at its default (we may ignore SIGPIPE).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&setup.attributes_,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&setup.attributes_, &none);
    posix_spawnattr_setsigdefault(&setup.attributes_, &all);

    int output[2] = {-1, -1};
    if (onExit) {
        if (::pipe2(output, O_CLOEXEC) != 0)
            return Failure(ShellResult::OutOfResources, SystemText(errno));
        output[0] = AboveStandardOnes(output[0]);
        output[1] = AboveStandardOnes(output[1]);
        if (output[0] < 0 || output[1] < 0) {
            const int error = errno;
            for (const int fd : output)
                if (fd >= 0)
                    ::close(fd);
            return Failure(ShellResult::OutOfResources, SystemText(error));
        }
        posix_spawn_file_actions_adddup2(&setup.actions_, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions_, output[1], STDERR_FILENO);
    }
    // Our own descriptors (settings file, sockets, the pipe's other copies) are none of its business.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.actions_, workingDirectory.constData());

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, texts.front().constData(), &setup.actions_, &setup.attributes_,
                                    argv.data(), environ);
    if (output[1] >= 0)
        ::close(output[1]);
    if (error != 0) {
        if (output[0] >= 0)
            ::close(output[0]);
        return FailureOfSpawn(error);
    }
    if (output[0] >= 0)
        ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    new ProgramWatch(pid, output[0], std::move(onExit)); // deletes itself once the program is reaped
    return TShellStart{ShellResult::Started, QString()};
}

} // namespace

uint16_t ShellExecute(const QString &file, const QString &parameters, const QString &directory,
                      int /*showCommand*/)
{
    return ShellStart(file, parameters, directory).result;
}

TShellStart ShellStart(const QString &file, const QString &parameters, const QString &directory,
                       TProgramExitEvent onExit)
{
    const ResolvedFile resolved = ResolveFile(UpToNul(file));
    if (resolved.kind == FileKind::Failed)
        return resolved.failure;
    const QString workingDirectory = UpToNul(directory);
    const TShellStart directoryCheck = CheckWorkingDirectory(workingDirectory);
    if (!ShellResult::Succeeded(directoryCheck.result))
        return directoryCheck;
    if (resolved.kind == FileKind::Program)
        return Spawn(resolved.path, SplitCommandLine(UpToNul(parameters)), workingDirectory,
                     std::move(onExit));
    const QString opener = FindOnPath(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return Failure(ShellResult::NoAssociation,
                       QStringLiteral("there is no program to open this kind of file (xdg-open is missing)"));
    return Spawn(opener, {resolved.path}, workingDirectory, std::move(onExit));
}

int WatchedProgramCount()
{
    return int(ProgramWatch::Watches().size());
}

QString VisibleText(const QString &text)
{
    QString visible;
    visible.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (c == QLatin1Char('\t')) {
            visible += QLatin1Char(' ');
        } else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
            visible += QString::asprintf("\\x%02X", unsigned(code));
        } else if (c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line ||
                   c.category() == QChar::Separator_Paragraph) {
            visible += QString::asprintf("\\u%04X", unsigned(code));
        } else {
            visible += c;
        }
    }
    return visible;
}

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

// ---- Programs on this machine ----

bool IsExecutableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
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
    for (const QString &entry : searchPath.split(QLatin1Char(':'))) {
        if (!entry.startsWith(QLatin1Char('/')))
            continue;
        const QString candidate =
            entry.endsWith(QLatin1Char('/')) ? entry + name : entry + QLatin1Char('/') + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return QString();
}

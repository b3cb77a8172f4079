// Kills a writer of the settings file with SIGKILL at random moments and checks what each kill left:
// the old content or the new one, never a mix, and nothing beside the file but at most a temporary of
// the writer's provable name, which the next write removes.
//
//     crash_inifile [--in-place] [--kills N] [--large-kb K] [--seed S]
//
// Half the kills hit a writer of a large file (1 MB unless --large-kb says otherwise), half a writer of
// a small one; the writer flips one value
// between a short and a long text, so the file grows and shrinks. With --in-place the directory takes
// no temporary file and the writer runs as a user who cannot write it (uid 65534 when this runs as
// root), so every write is one in place. Prints its figures; exits non-zero when a rule broke.
#include "base/SysUtils.h"
#include "settings/IniFiles.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t Nobody = 65534;

struct Options {
    bool inPlace = false;
    int kills = 200;
    qsizetype largeSize = 1024 * 1024;
    quint32 seed = 0;
};

struct Figures {
    int kills = 0;
    int first = 0;
    int second = 0;
    int torn = 0;
    int temporariesLeft = 0;
    int emptyLeftovers = 0;
    int strays = 0;
    int helpersOutlived = 0;
    int inodeChanges = 0;
    int writesCompleted = 0;
};

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "crash_inifile: %s (%s)\n", what, std::strerror(errno));
    std::exit(2);
}

// The file with the value, followed by about `notes` bytes of notes, the same whatever the value, so
// that a write moves all of them.
QByteArray Settings(const QString &path, qsizetype notes)
{
    QByteArray text = "[Main]\nBmpEditor=/usr/bin/gimp\nVarnexPath=" + path.toUtf8() +
                      "\nOverWrite=1\n\n[Extensions]\nJam2Bmp=lx_jb.com\nBmp2Jam=lx_bj.com\nRestriction=90\n";
    if (notes > 0)
        text += "\n[Notes]\n";
    for (int line = 0; line * 70 < notes; ++line)
        text += "Note" + QByteArray::number(line) + "=" + QByteArray(60, char('a' + line % 26)) + "\n";
    return text;
}

const QString ShortPath = QStringLiteral("/opt/varnex/varnex");
const QString LongPath = QStringLiteral("/opt/") + QString(3000, QLatin1Char('v'));

void Put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("cannot write the starting file");
}

// Reads the file as Livrix's reader does: under a shared lock, which a write in place holds exclusively
// until the file is whole again.
QByteArray ReadLocked(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("the settings file is gone");
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (waited.elapsed() > 5000)
            Fail("the file stayed locked for 5 seconds");
        ::usleep(200);
    }
    QByteArray bytes;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

ino_t InodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

mode_t PermissionsOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

qint64 ChangedAt(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0
               ? qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec
               : 0;
}

// What stands beside the settings file that a kill may leave until the next write: a temporary of the
// writer's provable name (its own inode number in its name), or the empty, permissionless file of a
// random name that a named temporary is before it takes that name. Anything else is a stray.
QStringList LookBeside(const QString &directory, const QString &base, Figures &figures)
{
    const QString prefix = base + QStringLiteral(".new-");
    QStringList leftovers;
    for (const QString &name :
         QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = directory + u'/' + name;
        const QFileInfo info(path);
        if (name == base)
            continue;
        if (name == prefix + QString::number(InodeOf(path)) ||
            (name.startsWith(prefix + u'x') && info.size() == 0 && PermissionsOf(path) == 0)) {
            leftovers << name + u' ' + QString::number(ChangedAt(path));
            continue;
        }
        ++figures.strays;
        std::fprintf(stderr, "stray file beside the settings file: %s (%lld bytes)\n", qPrintable(name),
                     info.size());
    }
    return leftovers;
}

// Counts what a kill left, and fails what an earlier kill left when a write has run since: it has
// removed them. A name stands with its time of change, as a new temporary may get the inode number,
// and so the name, of one that was removed.
void CountLeftovers(const QStringList &now, int writes, QStringList &pending, Figures &figures)
{
    for (const QString &name : now) {
        if (!pending.contains(name)) {
            ++(name.contains(QStringLiteral(".new-x")) ? figures.emptyLeftovers : figures.temporariesLeft);
        } else if (writes >= 1) {
            ++figures.strays;
            std::fprintf(stderr, "not removed by the next write: %s\n", qPrintable(name));
        }
    }
    pending = now;
}

void BecomeTheUser(bool inPlace)
{
    if (inPlace && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
        ::_exit(4);
}

// The writer: says it is ready with one byte on `done`, then flips the value `rounds` times (for ever
// when negative), each time to the value that is not there, and reports each finished write with one
// more byte.
[[noreturn]] void Write(const QString &path, bool inPlace, int rounds, int done)
{
    BecomeTheUser(inPlace);
    TIniFile ini(path);
    bool toShort = ini.ReadString("Main", "VarnexPath", "") != ShortPath;
    for (int round = 0; rounds < 0 || round <= rounds; ++round) {
        if (::write(done, "w", 1) != 1)
            ::_exit(5);
        if (round == rounds)
            break;
        try {
            ini.WriteString("Main", "VarnexPath", toShort ? ShortPath : LongPath);
        } catch (const EIniFileException &) {
            ::_exit(3);
        }
        toShort = !toShort;
    }
    ::_exit(0);
}

struct Writer {
    pid_t pid = -1;
    int done = -1;
};

Writer StartWriter(const QString &path, bool inPlace, int rounds = -1)
{
    int channel[2];
    if (::pipe(channel) != 0)
        Fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        Fail("fork");
    if (pid == 0) {
        ::close(channel[0]);
        Write(path, inPlace, rounds, channel[1]);
    }
    ::close(channel[1]);
    char ready = 0;
    if (::read(channel[0], &ready, 1) != 1)
        Fail("the writer did not start");
    ::fcntl(channel[0], F_SETFL, O_NONBLOCK);
    return {pid, channel[0]};
}

int FinishedWrites(int done)
{
    int count = 0;
    char buffer[256];
    for (ssize_t got; (got = ::read(done, buffer, sizeof buffer)) > 0;)
        count += int(got);
    return count;
}

// Kills the writer; returns how many writes it finished.
int Kill(const Writer &writer)
{
    int status = 0;
    if (::waitpid(writer.pid, &status, WNOHANG) == writer.pid) {
        std::fprintf(stderr, "crash_inifile: the writer ended by itself with status %d\n", status);
        std::exit(2);
    }
    ::kill(writer.pid, SIGKILL);
    ::waitpid(writer.pid, &status, 0);
    const int finished = FinishedWrites(writer.done);
    ::close(writer.done);
    return finished;
}

// A write in place goes on in its helper process when the writer is killed; this process adopted it.
int ReapHelpers()
{
    int reaped = 0;
    while (::waitpid(-1, nullptr, WNOHANG) > 0)
        ++reaped;
    return reaped;
}

void Sleep(qint64 nanoseconds)
{
    const timespec pause{time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
    ::nanosleep(&pause, nullptr);
}

// How long a writer takes for one write, measured on a run of a fifth of a second.
qint64 NanosecondsPerWrite(const QString &path, bool inPlace)
{
    const Writer writer = StartWriter(path, inPlace);
    QElapsedTimer clock;
    clock.start();
    Sleep(200000000);
    const int writes = Kill(writer);
    ReapHelpers();
    if (writes == 0)
        Fail("the writer finished no write in a fifth of a second");
    return clock.nsecsElapsed() / writes;
}

// Sets up the directory: with in-place writes, one the writer's user cannot write into.
void Prepare(const QString &directory, const QString &path, bool inPlace)
{
    if (!inPlace)
        return;
    if (::geteuid() == 0) {
        if (::chown(QFile::encodeName(path).constData(), Nobody, Nobody) != 0 ||
            ::chmod(QFile::encodeName(directory).constData(), 0755) != 0)
            Fail("cannot hand the file to the unprivileged user");
    } else if (::chmod(QFile::encodeName(directory).constData(), 0555) != 0) {
        Fail("cannot make the directory read-only");
    }
}

// Kills test no power loss, so the files need no disk: a memory file system, where there is one, keeps
// the syncs from setting the pace.
QString PlaceTemplate()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString parent = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return parent + QStringLiteral("/crash_inifile-XXXXXX");
}

void Run(const Options &options, Figures &figures)
{
    QTemporaryDir place(PlaceTemplate());
    if (!place.isValid() || ::chmod(QFile::encodeName(place.path()).constData(), 0755) != 0)
        Fail("cannot make a temporary directory");
    const QString directory = place.path() + QStringLiteral("/config");
    const QString base = QStringLiteral("Livrix.INI");
    const QString path = directory + u'/' + base;
    QDir().mkpath(directory);
    QRandomGenerator random(options.seed);

    for (const bool large : {true, false}) {
        const QByteArray first = Settings(LongPath, large ? options.largeSize : 0);
        const QByteArray second = Settings(ShortPath, large ? options.largeSize : 0);
        ::chmod(QFile::encodeName(directory).constData(), 0755);
        Put(path, first);
        Prepare(directory, path, options.inPlace);
        const qint64 perWrite = NanosecondsPerWrite(path, options.inPlace);
        std::printf("file of %lld bytes: one write takes %.2f ms\n", qint64(first.size()), perWrite / 1e6);
        ino_t inode = InodeOf(path);
        QStringList pending;
        const int kills = large ? options.kills / 2 : options.kills - options.kills / 2;
        for (int kill = 0; kill < kills; ++kill) {
            const Writer writer = StartWriter(path, options.inPlace);
            // Anywhere in its first two writes.
            Sleep(qint64(random.bounded(2.0 * double(perWrite))));
            const int writes = Kill(writer);
            figures.writesCompleted += writes;
            ++figures.kills;
            const QByteArray now = ReadLocked(path);
            if (now == first)
                ++figures.first;
            else if (now == second)
                ++figures.second;
            else {
                ++figures.torn;
                std::fprintf(stderr, "torn file after kill %d: %lld bytes\n", figures.kills,
                             qint64(now.size()));
            }
            figures.helpersOutlived += ReapHelpers();
            CountLeftovers(LookBeside(directory, base, figures), writes, pending, figures);
            const ino_t after = InodeOf(path);
            figures.inodeChanges += after != inode;
            inode = after;
        }
        // One write of one more writer, not killed, must remove whatever the last kill left.
        const Writer last = StartWriter(path, options.inPlace, 1);
        int status = 0;
        ::waitpid(last.pid, &status, 0);
        ::close(last.done);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Fail("the last writer failed");
        ReapHelpers();
        CountLeftovers(LookBeside(directory, base, figures), 1, pending, figures);
        pending.clear();
    }
    ::chmod(QFile::encodeName(directory).constData(), 0755);
}

Options ParseOptions(int argc, char **argv)
{
    Options options;
    options.seed = quint32(::time(nullptr));
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--in-place")
            options.inPlace = true;
        else if (argument == "--kills" && i + 1 < argc)
            options.kills = std::atoi(argv[++i]);
        else if (argument == "--large-kb" && i + 1 < argc)
            options.largeSize = qsizetype(std::atoi(argv[++i])) * 1024;
        else if (argument == "--seed" && i + 1 < argc)
            options.seed = quint32(std::strtoul(argv[++i], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: %s [--in-place] [--kills N] [--large-kb K] [--seed S]\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = ParseOptions(argc, argv);
    // Helpers of writes in place that outlive their killed writer are adopted and reaped here.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QElapsedTimer clock;
    clock.start();
    Figures figures;
    Run(options, figures);

    const bool replacing = !options.inPlace;
    std::printf("%s, seed %u: %d kills in %.1f s, %d writes finished before them\n",
                options.inPlace ? "in place" : "through a temporary file", options.seed, figures.kills,
                clock.elapsed() / 1000.0, figures.writesCompleted);
    std::printf("  left the long value: %d, the short value: %d, torn: %d\n", figures.first, figures.second,
                figures.torn);
    std::printf("  left by a kill and removed by the next write: %d temporaries, %d empty first names; "
                "strays: %d\n",
                figures.temporariesLeft, figures.emptyLeftovers, figures.strays);
    std::printf(
        "  file replaced by a new inode: %d times; helpers that finished after their writer died: %d\n",
        figures.inodeChanges, figures.helpersOutlived);

    bool holds = figures.torn == 0 && figures.strays == 0;
    // Both contents must have been seen, or the writer never wrote.
    holds = holds && figures.first > 0 && figures.second > 0;
    // The run took the way it was meant to test.
    holds = holds && (replacing ? figures.inodeChanges > 0 : figures.inodeChanges == 0);
    holds = holds && (replacing || figures.temporariesLeft == 0);
    std::printf("%s\n", holds ? "every kill left the old file or the new one" : "FAILED");
    return holds ? 0 : 1;
}

// The durable write of a small file: the new content goes into a temporary file that then takes the
// old file's place, or, where the directory takes no temporary, is written in place by a helper
// process that holds the file's lock until the file is whole again. Reading waits for that lock.
#include "settings/DurableFile.h"

#include "base/Descriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace DurableFile {

namespace {

// Opens a regular file, and nothing else: a FIFO would make the program wait forever, a device such as
// /dev/zero would be read until memory runs out. Other kinds are turned away before they are opened
// (opening a device may do something), and again after, in case the name changed in between.
int OpenRegular(const QByteArray &path, int flags, struct stat &info)
{
    if (::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A write in place may still be finishing in its helper process (see RewriteInPlace), which holds an
// exclusive lock until the file is whole again; readers and writers wait for it, but never long: a
// lock that some other program keeps must not hang the program. A file system without locks needs no
// wait.
bool WaitForLock(int fd, int operation)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

bool WriteAll(int fd, const char *data, off_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// The file a write changes: a symbolic link stays a link, and its target is written.
QString FinalTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

// A temporary file beside the settings file is named after the settings file and its own inode
// number, "Settings.ini.new-1234567", so that the next write can prove a temporary that a crash left
// behind to be its own, and remove it: a regular file of that name with that very inode, one link and
// the writer as owner. Where the file system has no unnamed files, a named one is first made empty,
// without permissions, under a random name ("Settings.ini.new-x3f9c..."), and at once renamed; a crash
// in between leaves that empty file, which is proved by being empty and without permissions. Nothing
// else is ever removed.
QByteArray TemporaryPrefix(const QByteArray &base)
{
    return base + ".new-";
}

QByteArray TemporaryName(const QByteArray &base, ino_t inode)
{
    return TemporaryPrefix(base) + QByteArray::number(quint64(inode));
}

QByteArray FirstTemporaryName(const QByteArray &base)
{
    return TemporaryPrefix(base) + 'x' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

bool IsLeftTemporary(const QByteArray &base, const QByteArray &name, const struct stat &info,
                     const struct stat &directory)
{
    const QByteArray prefix = TemporaryPrefix(base);
    if (!name.startsWith(prefix) || !S_ISREG(info.st_mode) || info.st_dev != directory.st_dev ||
        info.st_nlink != 1 || info.st_uid != ::geteuid())
        return false;
    if (name == TemporaryName(base, info.st_ino))
        return true;
    const QByteArray random = name.mid(prefix.size() + 1);
    return name[prefix.size()] == 'x' && !random.isEmpty() && random.size() <= 16 &&
           std::all_of(random.begin(), random.end(), [](char c) { return std::isxdigit(uchar(c)); }) &&
           info.st_size == 0 && (info.st_mode & 07777) == 0;
}

void RemoveLeftTemporaries(int directory, const QByteArray &base)
{
    struct stat place {};
    const int listing = ::dup(directory);
    DIR *entries = listing >= 0 && ::fstat(directory, &place) == 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        struct stat info {};
        if (name.startsWith(TemporaryPrefix(base)) &&
            ::fstatat(directory, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            IsLeftTemporary(base, name, info, place))
            ::unlinkat(directory, name.constData(), 0);
    }
    ::closedir(entries);
}

// The mode a new file gets: what the umask leaves of 0666. Read, not set: setting the umask to read it
// would change it for a moment for every thread.
mode_t NewFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line; !(line = status.readLine()).isEmpty();) {
            bool valid = false;
            const uint mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&valid, 8) : 0;
            if (valid)
                return 0666 & ~mode_t(mask);
        }
    }
    return 0644;
}

// What a way of writing came to. `Unavailable`: this way cannot be taken here, try the next one.
// `Unowned`: a temporary cannot be given the old file's owner, so no temporary will do.
enum class Outcome { Done, Failed, Unavailable, Unowned };

// A temporary file in the settings file's directory; a named one is removed again unless it has taken
// the settings file's place.
class Temporary {
public:
    Temporary(int directory, const QByteArray &base) : directory_(directory), base_(base) {}
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    ~Temporary()
    {
        if (!name_.isEmpty())
            ::unlinkat(directory_, name_.constData(), 0);
        if (fd_ >= 0)
            ::close(fd_);
    }

    int Get() const { return fd_; }
    int Directory() const { return directory_; }

    // An unnamed file, where the file system has them: it vanishes with the process until it is linked.
    Outcome CreateUnnamed(mode_t mode)
    {
        fd_ = ::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0)
            return Outcome::Done;
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || IsRefused() ? Outcome::Unavailable
                                                                                        : Outcome::Failed;
    }

    // Elsewhere a named file, which takes its provable name before anything is written into it.
    Outcome CreateNamed()
    {
        QByteArray first;
        for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
            first = FirstTemporaryName(base_);
            fd_ = ::openat(directory_, first.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0);
            if (fd_ < 0 && errno != EEXIST)
                return IsRefused() ? Outcome::Unavailable : Outcome::Failed;
        }
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0)
            return Outcome::Failed;
        name_ = first;
        const QByteArray provable = TemporaryName(base_, info.st_ino);
        // Never over another file of that name: it would be lost.
        if (::renameat2(directory_, first.constData(), directory_, provable.constData(), RENAME_NOREPLACE) !=
            0) {
            if (::linkat(directory_, first.constData(), directory_, provable.constData(), 0) != 0)
                return Outcome::Unavailable;
            ::unlinkat(directory_, first.constData(), 0);
        }
        name_ = provable;
        return Outcome::Done;
    }

    // Gives the complete file its provable name (an unnamed one gets it now) and puts it in the place
    // of `target`.
    Outcome Replace(const QByteArray &target)
    {
        if (name_.isEmpty()) {
            struct stat info {};
            if (::fstat(fd_, &info) != 0)
                return Outcome::Failed;
            const QByteArray provable = TemporaryName(base_, info.st_ino);
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
            if (::linkat(AT_FDCWD, self.constData(), directory_, provable.constData(), AT_SYMLINK_FOLLOW) !=
                    0 &&
                ::linkat(fd_, "", directory_, provable.constData(), AT_EMPTY_PATH) != 0)
                return Outcome::Unavailable;
            name_ = provable;
        }
        if (::renameat(directory_, name_.constData(), directory_, target.constData()) != 0)
            return Outcome::Failed;
        name_.clear();
        return Outcome::Done;
    }

private:
    // The directory does not let this user make a file in it.
    static bool IsRefused() { return errno == EACCES || errno == EPERM; }

    int directory_;
    QByteArray base_;
    QByteArray name_;
    int fd_ = -1;
};

// The new file gets the old one's owner, group and permissions: a file made by the writer would have
// the writer's, and root would turn a 0444 file into 0644. False where this user cannot give it that
// owner; a write in place keeps it.
bool TakeOver(int fd, const struct stat &old)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// A build that tests the way file systems without unnamed files take sets this.
#ifdef INIFILES_NAMED_TEMPORARIES_ONLY
constexpr bool UnnamedTemporaries = false;
#else
constexpr bool UnnamedTemporaries = true;
#endif

// Fills the made temporary with the new content and gives it the old file's owner and permissions,
// or a new file's, then syncs it.
Outcome Fill(int fd, bool unnamed, const QByteArray &bytes, const struct stat *old)
{
    if (!WriteAll(fd, bytes.constData(), bytes.size(), 0))
        return Outcome::Failed;
    if (old && !TakeOver(fd, *old))
        return Outcome::Unowned;
    // An unnamed new file got what the umask leaves of 0666 as it was made; a named one was made
    // without permissions.
    if (!old && !unnamed && ::fchmod(fd, NewFileMode()) != 0)
        return Outcome::Failed;
    return ::fsync(fd) == 0 ? Outcome::Done : Outcome::Failed;
}

// Some file systems cannot sync a directory; they say so with EINVAL.
bool SyncDirectory(int directory)
{
    return ::fsync(directory) == 0 || errno == EINVAL;
}

// One way through a temporary file, an unnamed or a named one. `Unavailable`: this kind of temporary
// cannot be made or linked here, so the next kind is tried.
Outcome ReplaceThrough(Temporary &file, bool unnamed, const QByteArray &base, const QByteArray &bytes,
                       const struct stat *old)
{
    const Outcome made = unnamed ? file.CreateUnnamed(old ? 0600 : 0666) : file.CreateNamed();
    if (made != Outcome::Done)
        return made;
    const Outcome filled = Fill(file.Get(), unnamed, bytes, old);
    if (filled != Outcome::Done)
        return filled;
    const Outcome replaced = file.Replace(base);
    if (replaced != Outcome::Done)
        return replaced;
    return SyncDirectory(file.Directory()) ? Outcome::Done : Outcome::Failed;
}

// The new content goes into a complete temporary file, which then takes the old file's place; the
// file and then the directory are synced before the write counts as done. A crash leaves the old file
// or the new one, and at most a temporary of a provable name, which the next write removes.
Outcome ReplaceAtomically(int directory, const QByteArray &base, const QByteArray &bytes,
                          const struct stat *old)
{
    RemoveLeftTemporaries(directory, base);
    for (const bool unnamed : {true, false}) {
        if (unnamed && !UnnamedTemporaries)
            continue;
        Temporary file(directory, base);
        const Outcome outcome = ReplaceThrough(file, unnamed, base, bytes, old);
        if (outcome == Outcome::Unowned)
            return Outcome::Unavailable;
        if (outcome != Outcome::Unavailable)
            return outcome;
    }
    return Outcome::Unavailable;
}

// Reserves the room for the new content behind the old; where the file system cannot reserve, the
// new content's tail is written there, which takes the room as well.
bool Lengthen(int fd, const QByteArray &bytes, off_t oldSize)
{
    const off_t newSize = bytes.size();
    if (::fallocate(fd, 0, oldSize, newSize - oldSize) == 0)
        return true;
    if (errno != EOPNOTSUPP)
        return false;
    return WriteAll(fd, bytes.constData() + oldSize, newSize - oldSize, oldSize);
}

// How the helper's steps ended: its exit status. The program reports both failures as a failed write;
// the second also tells that a device error kept the old content from being put back whole.
enum class HelperEnd { Written = 0, Failed = 1, FailedNotRestored = 2 };

bool CutTo(int fd, off_t size)
{
    return ::ftruncate(fd, size) == 0;
}

// After a failed write of the new bytes the old content goes back, as far as the device lets it.
bool PutBack(int fd, const QByteArray &old)
{
    const bool written = WriteAll(fd, old.constData(), old.size(), 0);
    const bool cut = CutTo(fd, old.size());
    const bool synced = ::fsync(fd) == 0;
    return written && cut && synced;
}

// The steps of a write in place; runs in the helper process, so it only makes system calls on data
// prepared beforehand.
HelperEnd RewriteSteps(int fd, const QByteArray &old, const QByteArray &bytes)
{
    const off_t oldSize = old.size();
    const off_t newSize = bytes.size();
    // A full disk: nothing old was overwritten, and the file gets its old length back.
    if (newSize > oldSize && !Lengthen(fd, bytes, oldSize))
        return CutTo(fd, oldSize) ? HelperEnd::Failed : HelperEnd::FailedNotRestored;
    if (WriteAll(fd, bytes.constData(), newSize, 0) && (newSize >= oldSize || CutTo(fd, newSize)))
        return ::fsync(fd) == 0 ? HelperEnd::Written : HelperEnd::Failed;
    // The room was there, so only an error of the device gets here.
    return PutBack(fd, old) ? HelperEnd::Failed : HelperEnd::FailedNotRestored;
}

// Where the directory takes no temporary file, the file is rewritten in place, so that it never holds
// less than the old content: first it is made long enough for the new content, so that a full disk
// fails before any old byte is overwritten, then the new bytes go in, then the file is cut to their
// length and synced. A helper process takes those steps, so that a crash or a kill of the program
// cannot stop them halfway; it holds the file's lock until the file is whole again.
bool RewriteInPlace(int fd, const QByteArray &old, const QByteArray &bytes)
{
    struct stat info {};
    if (!WaitForLock(fd, LOCK_EX) || ::fstat(fd, &info) != 0 || info.st_size != old.size())
        return false;
    const pid_t helper = ::fork();
    if (helper == 0)
        ::_exit(static_cast<int>(RewriteSteps(fd, old, bytes)));
    if (helper < 0)
        return false;
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == static_cast<int>(HelperEnd::Written);
}

} // namespace

Contents Load(const QString &path)
{
    struct stat info {};
    const TDescriptor file(OpenRegular(QFile::encodeName(path), O_RDONLY, info));
    if (!file.IsOpen())
        return {errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unreadable, {}};
    WaitForLock(file.Get(), LOCK_SH);
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {Presence::Unreadable, {}};
        if (got == 0)
            return {Presence::Read, bytes};
        bytes.append(buffer, got);
    }
}

bool Save(const QString &path, const QByteArray &old, const QByteArray &bytes)
{
    const QFileInfo target(FinalTarget(path));
    struct stat info {};
    const TDescriptor existing(OpenRegular(QFile::encodeName(target.filePath()), O_WRONLY, info));
    if (!existing.IsOpen() && errno != ENOENT)
        return false;
    const TDescriptor directory(
        ::open(QFile::encodeName(target.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.IsOpen())
        return false;
    const Outcome outcome = ReplaceAtomically(directory.Get(), QFile::encodeName(target.fileName()), bytes,
                                              existing.IsOpen() ? &info : nullptr);
    if (outcome == Outcome::Unavailable && existing.IsOpen())
        return RewriteInPlace(existing.Get(), old, bytes);
    return outcome == Outcome::Done;
}

} // namespace DurableFile

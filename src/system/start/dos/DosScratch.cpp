#include "start/dos/DosScratch.h"

#include "base/Descriptor.h"
#include "files/TreeRemoval.h"
#include "start/program/StartResults.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char UserFile[] = "USER";
constexpr time_t StartGraceSeconds = 60;

// The kernel's start time of a process (field 22 of /proc/<pid>/stat), so that a process id used
// again by another process is not taken for the one recorded; empty when there is no such process.
QByteArray StartTimeOf(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = stat.readAll();
    // The command name (field 2) is in parentheses and may hold blanks: count after its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int StartTimeAfterName = 22 - 3;
    // A zombie (state Z) has ended; it only waits to be reaped.
    if (fields.size() <= StartTimeAfterName || fields.at(0) == "Z")
        return QByteArray();
    return fields.at(StartTimeAfterName);
}

// A directory that the user owns and nobody else may enter or write: one we may have made, and into
// which nobody else can have put anything.
bool IsOwnPrivateDirectory(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

// The runtime directory, when it is set and is what it must be: absolute, the user's own, private.
QString RuntimeDirectory()
{
    const QByteArray directory = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!directory.startsWith('/') || !QByteArrayView(directory).isValidUtf8() ||
        ::stat(directory.constData(), &info) != 0 || !IsOwnPrivateDirectory(info))
        return QString();
    return QFile::decodeName(directory);
}

// The names of the entries of the opened directory `directory`, "." and ".." left out.
QByteArrayList EntryNames(int directory)
{
    QByteArrayList names;
    const int own = ::dup(directory);
    DIR *entries = own < 0 ? nullptr : ::fdopendir(own);
    if (!entries) {
        if (own >= 0)
            ::close(own);
        return names;
    }
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(entries);
    return names;
}

// The entry `name` of the opened directory `parent`, opened as a directory when it is one itself and
// not a link; `info` gets what it is.
int OpenSubdirectory(int parent, const QByteArray &name, struct stat &info)
{
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A scratch directory is abandoned once both its DOSBox and the program that started it are gone:
// the starter reads the results after DOSBox has ended and removes the directory itself. A directory
// without a whole record is given a minute, in which its start may still be writing it.
bool IsAbandoned(int scratch, const struct stat &info)
{
    QByteArrayList record;
    const int fd = ::openat(scratch, UserFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    QFile user;
    if (fd >= 0 && user.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        record = user.read(256).trimmed().split(' ');
    else if (fd >= 0)
        ::close(fd);
    if (record.size() != 4)
        return std::time(nullptr) - info.st_mtime > StartGraceSeconds;
    const auto runs = [](const QByteArray &pid, const QByteArray &startTime) {
        const QByteArray now = StartTimeOf(pid.toInt());
        return !now.isEmpty() && now == startTime;
    };
    return !runs(record.at(0), record.at(1)) && !runs(record.at(2), record.at(3));
}

// Removes the entry `name` of the opened folder `base` when it is a scratch directory of ours and
// `wanted` takes it.
template <typename Wanted> void RemoveScratchEntry(int base, const QByteArray &name, Wanted wanted)
{
    struct stat info {};
    const TDescriptor scratch(OpenSubdirectory(base, name, info));
    if (!scratch.IsOpen() || !IsOwnPrivateDirectory(info) || !wanted(scratch.Get(), info))
        return;
    TreeRemoval::EmptyDirectory(scratch.Get());
    ::unlinkat(base, name.constData(), AT_REMOVEDIR);
}

QString NoRoomOrFailure(const QString &base, int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("there is no room left in %1 for its scratch directory").arg(base);
    return QStringLiteral("its scratch directory cannot be made in %1 (%2)")
        .arg(base, StartResults::SystemText(error));
}

} // namespace

namespace DosScratch {

QString Base()
{
    QString runtime = RuntimeDirectory();
    if (!runtime.isEmpty())
        return runtime;
    // Qt names no temporary folder for a TMPDIR that leads nowhere (its canonical path is empty):
    // the variable's own path then names the folder that is missing, never the empty one.
    const QString temporary = QDir::tempPath();
    return temporary.isEmpty() ? QDir::cleanPath(QDir(qEnvironmentVariable("TMPDIR")).absolutePath())
                               : temporary;
}

QString BaseSource()
{
    if (!RuntimeDirectory().isEmpty())
        return QStringLiteral("XDG_RUNTIME_DIR");
    return qEnvironmentVariableIsEmpty("TMPDIR") ? QString() : QStringLiteral("TMPDIR");
}

QString NamePrefix()
{
    return QStringLiteral("dos-scratch-%1-").arg(::geteuid());
}

QString Make(QString &reason)
{
    const QString base = Base();
    RemoveAbandoned();
    QByteArray pattern = QFile::encodeName(base + QLatin1Char('/') + NamePrefix()) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        reason = NoRoomOrFailure(base, errno);
        return QString();
    }
    return QFile::decodeName(pattern);
}

void RecordUser(const QString &scratch, int pid)
{
    // Written under another name and renamed into place, so that a reader never sees half of it.
    const QString record = scratch + QLatin1Char('/') + QLatin1String(UserFile);
    QFile user(record + QStringLiteral(".new"));
    const int starter = int(::getpid());
    if (user.open(QIODevice::WriteOnly) &&
        user.write(QByteArray::number(pid) + ' ' + StartTimeOf(pid) + ' ' + QByteArray::number(starter) +
                   ' ' + StartTimeOf(starter) + '\n') > 0 &&
        user.flush())
        QFile::rename(user.fileName(), record);
}

void Remove(const QString &scratch)
{
    const QByteArray path = QFile::encodeName(scratch);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return;
    const TDescriptor base(
        ::open(slash == 0 ? "/" : path.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.IsOpen())
        RemoveScratchEntry(base.Get(), path.mid(slash + 1), [](int, const struct stat &) { return true; });
}

void RemoveAbandoned()
{
    const TDescriptor base(::open(QFile::encodeName(Base()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base.IsOpen())
        return;
    const QByteArray prefix = QFile::encodeName(NamePrefix());
    for (const QByteArray &name : EntryNames(base.Get())) {
        if (name.startsWith(prefix))
            RemoveScratchEntry(base.Get(), name, IsAbandoned);
    }
}

bool IsFull(const QString &scratch)
{
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(scratch).constData(), &room) != 0)
        return false;
    return room.f_bavail == 0 || room.f_favail == 0;
}

} // namespace DosScratch

// THeldFile: a descriptor that keeps a file's identity taken, and the delete that checks it first.
#include "files/HeldFile.h"
#include "files/FileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The directory part of a path and its last name, as the system takes them.
struct Entry {
    QByteArray directory;
    QByteArray name;
};

Entry EntryOf(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const qsizetype slash = encoded.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), encoded};
    return {slash == 0 ? QByteArrayLiteral("/") : encoded.left(slash), encoded.mid(slash + 1)};
}

} // namespace

// O_PATH takes the entry without opening the file itself: no read permission is needed, and a FIFO
// or a device is not opened. O_NOFOLLOW with it holds a symbolic link rather than its target.
THeldFile::THeldFile(const QString &path)
    : fd_(::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC))
{
}

THeldFile::THeldFile(THeldFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

THeldFile &THeldFile::operator=(THeldFile &&other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

THeldFile::~THeldFile()
{
    Release();
}

void THeldFile::Release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<TFileIdentity> THeldFile::Identity() const
{
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return std::nullopt;
    return TFileIdentity::Of(info);
}

bool THeldFile::IsAt(const QString &path) const
{
    const std::optional<TFileIdentity> held = Identity();
    return held && FileIdentity(path) == held;
}

// The name is looked at and deleted in one opened directory, so that a directory renamed or replaced
// in between cannot turn the delete to another entry.
bool THeldFile::DeleteIfAt(const QString &path) const
{
    const std::optional<TFileIdentity> held = Identity();
    if (!held)
        return false;
    const Entry entry = EntryOf(path);
    const int directory = ::open(entry.directory.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    struct stat info {};
    const bool same = ::fstatat(directory, entry.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      TFileIdentity::Of(info) == *held;
    const bool deleted = same && ::unlinkat(directory, entry.name.constData(), 0) == 0;
    ::close(directory);
    return deleted;
}

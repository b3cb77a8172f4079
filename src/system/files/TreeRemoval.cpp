#include "files/TreeRemoval.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int DeepestRemoved = 16;

void EmptyDirectoryAt(int fd, int depth);

// Removes the entry `name` of the opened directory `fd`, a directory with everything in it; true when
// it went.
bool RemoveEntry(int fd, const char *name, int depth)
{
    if (::unlinkat(fd, name, 0) == 0)
        return true;
    // Some file systems answer EPERM instead of EISDIR for a directory.
    if ((errno != EISDIR && errno != EPERM) || depth >= DeepestRemoved)
        return false;
    const int inner = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0)
        return false;
    EmptyDirectoryAt(inner, depth + 1);
    ::close(inner);
    return ::unlinkat(fd, name, AT_REMOVEDIR) == 0;
}

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// One reading of the opened directory `fd` from its start, each entry removed; true when some went.
bool RemoveEntriesOnce(int fd, int depth)
{
    char buffer[4096];
    bool removedSome = false;
    ::lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            // The records of getdents64: inode, offset, record length, type, then the name.
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + offsetof(dirent64, d_reclen), sizeof length);
            const char *name = buffer + at + offsetof(dirent64, d_name);
            at += length;
            if (!IsDotOrDotDot(name) && RemoveEntry(fd, name, depth))
                removedSome = true;
        }
    }
    return removedSome;
}

void EmptyDirectoryAt(int fd, int depth)
{
    // Removing entries while reading may skip some: read again until a reading removes nothing.
    while (RemoveEntriesOnce(fd, depth)) {
    }
}

} // namespace

namespace TreeRemoval {

void EmptyDirectory(int fd)
{
    EmptyDirectoryAt(fd, 0);
}

void RemoveTree(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    EmptyDirectory(fd);
    ::close(fd);
    ::rmdir(path.constData());
}

} // namespace TreeRemoval

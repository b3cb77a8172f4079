#include "files/MountedRoots.h"

#include "base/SysUtils.h"
#include "files/FileSystem.h"

#include <QStorageInfo>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace FileSystem {

namespace {

bool OneOf(const QByteArray &value, std::initializer_list<const char *> choices)
{
    for (const char *choice : choices)
        if (value == choice)
            return true;
    return false;
}

// The kernel's and the desktop's own file systems, and places where nobody keeps pictures.
bool IsSystemVolume(const QStorageInfo &volume)
{
    const QByteArray type = volume.fileSystemType();
    if (OneOf(type, {"proc",    "sysfs",           "devtmpfs",    "devpts",     "tmpfs",        "ramfs",
                     "cgroup",  "cgroup2",         "securityfs",  "debugfs",    "tracefs",      "pstore",
                     "bpf",     "configfs",        "fusectl",     "hugetlbfs",  "mqueue",       "binfmt_misc",
                     "autofs",  "efivarfs",        "nsfs",        "rpc_pipefs", "selinuxfs",    "squashfs",
                     "overlay", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse"}))
        return true;
    const QString root = volume.rootPath();
    if (IsAtOrBelow(root, QStringLiteral("/run")))
        return !IsAtOrBelow(root, QStringLiteral("/run/media"));
    for (const char *system : {"/proc", "/sys", "/dev", "/boot", "/efi", "/snap", "/var/lib", "/var/snap"})
        if (IsAtOrBelow(root, QLatin1String(system)))
            return true;
    return false;
}

DriveKind KindOf(const QStorageInfo &volume)
{
    const QByteArray type = volume.fileSystemType();
    if (OneOf(type, {"nfs", "nfs4", "cifs", "smbfs", "smb3", "fuse.sshfs", "sshfs", "davfs", "fuse.rclone",
                     "afs", "ceph", "glusterfs", "9p"}))
        return DriveKind::Network;
    if (OneOf(type, {"iso9660", "udf"}))
        return DriveKind::CdRom;
    const QString root = volume.rootPath();
    if (IsAtOrBelow(root, QStringLiteral("/media")) || IsAtOrBelow(root, QStringLiteral("/run/media")))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

struct Volume {
    QString root;
    DriveKind kind;
    // A real file system that is ready: one the drive lists offer.
    bool offered;
};

// Tells whether the system's table of mounts changed since the last question: the kernel marks
// /proc/self/mounts with a priority event at every mount and unmount. Where that file cannot be
// opened, every question answers yes.
class MountTableWatch {
public:
    MountTableWatch() : fd_(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC)) {}
    ~MountTableWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MountTableWatch(const MountTableWatch &) = delete;
    MountTableWatch &operator=(const MountTableWatch &) = delete;

    bool Changed() const
    {
        if (fd_ < 0)
            return true;
        pollfd watched{fd_, POLLPRI, 0};
        return ::poll(&watched, 1, 0) != 0 && (watched.revents & (POLLPRI | POLLERR)) != 0;
    }

private:
    int fd_;
};

// Looking the volumes up asks every one of them for its state, which takes long where many file
// systems are mounted; both drive lists ask at start-up and at every opening. So the volumes are
// looked up again only after a mount or an unmount.
const std::vector<Volume> &MountedVolumes()
{
    // The watch is opened before the first look-up, so that no change in between goes unseen.
    static MountTableWatch watch;
    static std::vector<Volume> volumes;
    static bool known = false;
    if (known && !watch.Changed())
        return volumes;
    volumes.clear();
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        volumes.push_back({ExpandFileName(volume.rootPath()), KindOf(volume),
                           volume.isValid() && volume.isReady() && !IsSystemVolume(volume)});
    known = true;
    return volumes;
}

} // namespace

QStringList MountedRoots()
{
    QStringList roots;
    for (const Volume &volume : MountedVolumes())
        if (volume.offered)
            roots.append(volume.root);
    return RootFirst(roots);
}

DriveKind KindOfRoot(const QString &root)
{
    // Where several file systems are mounted on one place, the last one mounted is what shows there.
    DriveKind kind = DriveKind::Fixed;
    for (const Volume &volume : MountedVolumes())
        if (volume.root == root)
            kind = volume.kind;
    return kind;
}

QStringList RootFirst(QStringList roots)
{
    roots.removeAll(QStringLiteral("/"));
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    roots.prepend(QStringLiteral("/"));
    return roots;
}

} // namespace FileSystem

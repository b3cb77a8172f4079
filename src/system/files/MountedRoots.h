#pragma once
// The roots of the mounted file systems that the drive lists offer, and their kinds, looked up again
// only when the system's table of mounts has changed.

#include <QString>
#include <QStringList>

namespace FileSystem {

enum class DriveKind { Fixed, Removable, Network, CdRom };

// The roots of the mounted real file systems, "/" first, without the system's pseudo file systems
// and without volumes that are not ready. The volumes are looked up once and again only after a
// mount or an unmount, however often this is asked.
QStringList MountedRoots();
// The kind of the mounted volume at that root; Fixed for a root that is no mount point.
DriveKind KindOfRoot(const QString &root);
// The roots cleaned, without duplicates, sorted, "/" first (and always there).
QStringList RootFirst(QStringList roots);

} // namespace FileSystem

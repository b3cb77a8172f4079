#pragma once
// Which file a directory entry is, and which entry a name means in any letter case.

#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <sys/stat.h>

// Which file a directory entry is, not what it is called: its device and inode, the entry itself
// (a symbolic link is a file of its own). None for a missing entry.
struct TFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    static TFileIdentity Of(const struct stat &info)
    {
        return TFileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
    }
    bool operator==(const TFileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
};
std::optional<TFileIdentity> FileIdentity(const QString &path);

// The entries of a directory (files, folders, links, hidden or not) whose names equal `name` without
// regard to letter case, as full paths.
QStringList EntriesNamedLike(const QString &directory, const QString &name);
// The same for several names in one reading of the directory: the entries, as full paths, under
// the case-folded name they are named like. Names that are not UTF-8 are nobody's.
QMultiHash<QString, QString> EntriesNamedLikeAny(const QString &directory, const QStringList &names);

// Whether a directory entry is there at all, a link that leads nowhere included.
bool EntryExists(const QString &path);

// The entry that `path` means, by Windows' rule: `path` itself when it is there, else the
// one entry of its folder that is named like it in another letter case, as a full path. Only entries
// that `counts` takes are looked at. Empty when there is none, or more than one.
QString EntryMeant(const QString &path, bool (*counts)(const QString &entry) = EntryExists);

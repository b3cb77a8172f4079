/*
 * Turns path strings into answers about the disk: what a path is, what a directory holds, and
 * which mounted file systems can be offered as drives. ReadDirectory sorts a directory's names
 * into files and subdirectories, and MatchingFiles then filters and orders the files through a
 * TFileMask. The drive functions build a fresh list of mounted volumes on each call, so no state
 * is kept between calls. The yes-or-no tests return false on failure, while the calls that need a
 * usable directory throw. A mask is case-folded once, when constructed, and names are folded as
 * they are matched.
 */
#include "FileSystem.h"

#include "SysUtils.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

// ---------------------------------------------------------------------------------------------
// Paths

QString AbsolutePath(const QString &path)
{
    // cleanPath works on the text alone, so symbolic links are not resolved: with the current
    // directory /home/a, "../b" becomes /home/b.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

QString JoinPath(const QString &directory, const QString &name)
{
    // The root already ends in a slash; joining "/" and "etc" the ordinary way would give "//etc".
    return directory == QLatin1String("/") ? QLatin1Char('/') + name : directory + QLatin1Char('/') + name;
}

bool IsAtOrBelow(const QString &path, const QString &root)
{
    // The added slash stops a match in mid-name: /media/usb is below /media, but /mediafiles is
    // not. The root must come without a trailing slash.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

namespace {

EInOutError CannotRead(const QString &directory, int error)
{
    return EInOutError(
        QStringLiteral("Cannot read the directory %1: %2").arg(directory, qt_error_string(error)));
}

bool StatFollowingLinks(const QString &path, struct stat &info)
{
    // On failure errno holds the reason, and RequireDirectory reads it, so nothing that may change
    // errno should come in between.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

void ChangeCurrentDirectory(const QString &directory)
{
    // The current directory belongs to the whole process, so this also changes what AbsolutePath
    // makes of relative paths.
    if (::chdir(QFile::encodeName(directory).constData()) != 0)
        throw EInOutError(
            QStringLiteral("Cannot change to the directory %1: %2").arg(directory, qt_error_string(errno)));
}

bool IsRegularFileAt(const QString &path)
{
    struct stat info;
    return StatFollowingLinks(path, info) && S_ISREG(info.st_mode);
}

bool IsDirectoryAt(const QString &path)
{
    struct stat info;
    return StatFollowingLinks(path, info) && S_ISDIR(info.st_mode);
}

// Returns silently for a directory. A path that cannot name one throws EInvalidFileName with the
// text as it was given, while a failure to find out throws EInOutError with the system's reason.
void RequireDirectory(const QString &path, const QString &asGiven)
{
    struct stat info;
    if (StatFollowingLinks(path, info)) {
        if (S_ISDIR(info.st_mode))
            return;
        throw EInvalidFileName(PlatformText::InvalidFileName(asGiven));
    }
    // These errors mean the path itself leads nowhere. Others, such as EACCES, say nothing about
    // whether the name is right and are reported as read failures.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        throw EInvalidFileName(PlatformText::InvalidFileName(asGiven));
    throw CannotRead(path, errno);
}

// ---------------------------------------------------------------------------------------------
// Reading a directory

namespace {

enum class EntryKind { File, Directory, Other };

// The kernel names the kind for most file systems; links and entries of file systems that do not
// say are looked up, following links.
EntryKind KindOf(int directoryFd, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Directory;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat info;
        // Looking the name up relative to the open directory avoids building a full path. A link
        // whose target is gone fails here and counts as Other, so the scan leaves it out.
        if (::fstatat(directoryFd, entry->d_name, &info, 0) != 0)
            return EntryKind::Other;
        return S_ISREG(info.st_mode)   ? EntryKind::File
               : S_ISDIR(info.st_mode) ? EntryKind::Directory
                                       : EntryKind::Other;
    }
    default:
        return EntryKind::Other;
    }
}

} // namespace

DirectoryScan ReadDirectory(const QString &directory)
{
    DIR *handle = ::opendir(QFile::encodeName(directory).constData());
    if (!handle)
        throw CannotRead(directory, errno);
    // The descriptor belongs to the handle and is closed by closedir, so it must not be closed
    // separately.
    const int fd = ::dirfd(handle);
    DirectoryScan scan;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because a failed fstatat in KindOf may have left a value
        // behind.
        errno = 0;
        const dirent *entry = ::readdir(handle);
        if (!entry)
            break;
        // Drops "." and ".." together with the hidden entries.
        if (entry->d_name[0] == '.')
            continue;
        // The view points into the entry, which the next readdir may overwrite; fromUtf8 makes the
        // copy that is kept.
        const QByteArrayView bytes(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        // A name that is not valid UTF-8 would be altered by the conversion to QString and could
        // no longer be used to open the file.
        if (!bytes.isValidUtf8())
            continue;
        switch (KindOf(fd, entry)) {
        case EntryKind::File:
            scan.files.append(QString::fromUtf8(bytes));
            break;
        case EntryKind::Directory:
            scan.subdirectories.append(QString::fromUtf8(bytes));
            break;
        case EntryKind::Other:
            break;
        }
    }
    // Saved at once, because closedir may change errno. After an error the names gathered so far
    // are discarded with the exception.
    const int error = errno;
    ::closedir(handle);
    if (error != 0)
        throw CannotRead(directory, error);
    return scan;
}

QStringList SortedByName(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Names differing only in case fall back to the exact comparison, which keeps the order
        // definite: b.png, a.png, A.png become A.png, a.png, b.png.
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QStringList MatchingFiles(const DirectoryScan &scan, const TFileMask &mask)
{
    QStringList matching;
    for (const QString &name : scan.files)
        if (mask.Matches(name))
            matching.append(name);
    return SortedByName(std::move(matching));
}

// ---------------------------------------------------------------------------------------------
// Mounted file systems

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
    // /run is settled before the list below because part of it counts: /run/user/1000 is a system
    // place, /run/media/disk is not.
    if (IsAtOrBelow(root, QStringLiteral("/run")))
        return !IsAtOrBelow(root, QStringLiteral("/run/media"));
    for (const char *system : {"/proc", "/sys", "/dev", "/boot", "/efi", "/snap", "/var/lib", "/var/snap"})
        if (IsAtOrBelow(root, QLatin1String(system)))
            return true;
    return false;
}

DriveKind KindOf(const QStorageInfo &volume)
{
    // The type is tested before the place, so a network share mounted under /media is Network, not
    // Removable.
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

std::vector<Volume> MountedVolumes()
{
    // Volumes that are not offered stay in the list, since KindOfRoot looks among all of them.
    std::vector<Volume> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        volumes.push_back({AbsolutePath(volume.rootPath()), KindOf(volume),
                           volume.isValid() && volume.isReady() && !IsSystemVolume(volume)});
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
    // The search runs on after a match so that a later mount replaces an earlier one. A root that
    // is not mounted keeps Fixed.
    for (const Volume &volume : MountedVolumes())
        if (volume.root == root)
            kind = volume.kind;
    return kind;
}

QStringList RootFirst(QStringList roots)
{
    // Taken out here and put back in front after sorting, so "/" appears exactly once even if it
    // was missing: /media, /, /home, /home become /, /home, /media.
    roots.removeAll(QStringLiteral("/"));
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    roots.prepend(QStringLiteral("/"));
    return roots;
}

} // namespace FileSystem

// ---------------------------------------------------------------------------------------------
// TFileMask

namespace {

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    // Folding is one character to one character, so "ß" does not match "ss" and a "?" still stands
    // for a single character.
    return QChar::toCaseFolded(c);
}

// The character at `at` of a UTF-16 text, whole even when it takes two code units.
char32_t CharacterAt(QStringView text, qsizetype at, qsizetype &length)
{
    const char16_t unit = text[at].unicode();
    // A surrogate without its partner is returned as it is with length 1, so callers move forward
    // even through malformed text.
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() &&
        QChar::isLowSurrogate(text[at + 1].unicode())) {
        length = 2;
        return QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    }
    length = 1;
    return unit;
}

std::vector<char32_t> FoldedCharacters(QStringView text)
{
    std::vector<char32_t> chars;
    for (qsizetype at = 0, length = 0; at < text.size(); at += length)
        chars.push_back(FoldCase(CharacterAt(text, at, length)));
    return chars;
}

// Wildcard matching that goes back only to the last "*": linear for the usual masks, and never
// worse than the product of the two lengths.
bool Glob(const std::vector<char32_t> &pattern, QStringView name)
{
    // Matching a*b against "abab": the star first takes nothing and b matches the second
    // character, but the pattern is then used up with text left. The star takes "b", then "ba",
    // and the last b ends both together.
    size_t p = 0;
    qsizetype n = 0;
    size_t starAt = SIZE_MAX;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        qsizetype length = 0;
        const char32_t c = FoldCase(CharacterAt(name, n, length));
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == c)) {
            ++p;
            n += length;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != SIZE_MAX) {
            // Let the last "*" take one more character and try again after it.
            p = starAt + 1;
            qsizetype skipped = 0;
            // Called only for the length, so that the star grows by a whole character and never
            // splits a surrogate pair.
            CharacterAt(name, resumeAt, skipped);
            resumeAt += skipped;
            n = resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over match nothing at all, so abc* accepts "abc".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace

TFileMask::TFileMask(const QString &mask)
{
    // Alternatives are separated by semicolons, and blank ones are dropped: "*.jpg; ;*.png" gives
    // two patterns. An empty mask gives none and matches no name.
    for (const QString &part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        Pattern pattern;
        pattern.chars = FoldedCharacters(trimmed);
        // A mask ending in ".*" also accepts names without any dot, compared with the part before
        // it: "*.*" has the stem "*" and so matches README.
        if (trimmed.endsWith(QLatin1String(".*"))) {
            pattern.endsInDotStar = true;
            pattern.stem = FoldedCharacters(QStringView(trimmed).chopped(2));
        }
        patterns_.push_back(std::move(pattern));
    }
}

bool TFileMask::Matches(QStringView name) const
{
    for (const Pattern &pattern : patterns_) {
        if (Glob(pattern.chars, name))
            return true;
        // A name with a dot has to pass the full pattern; "photo.*" takes "photo" through the stem
        // and "photo.jpg" through the test above.
        if (pattern.endsInDotStar && !name.contains(QLatin1Char('.')) && Glob(pattern.stem, name))
            return true;
    }
    return false;
}

bool TFileMask::IsMask(const QString &text)
{
    // A semicolon alone does not count, so "a.jpg;b.jpg" is not reported as a mask although the
    // constructor would split it.
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

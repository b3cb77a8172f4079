#include "FileSystem.h"

#include "SysUtils.h"

#include <QByteArrayView>
#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

// ---------------------------------------------------------------------------------------------
// Paths

QString JoinPath(const QString &directory, const QString &name)
{
    return directory == QLatin1String("/") ? QLatin1Char('/') + name : directory + QLatin1Char('/') + name;
}

bool IsAtOrBelow(const QString &path, const QString &root)
{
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
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

void ChangeCurrentDirectory(const QString &directory)
{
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

void RequireDirectory(const QString &path, const QString &asGiven)
{
    struct stat info;
    if (StatFollowingLinks(path, info)) {
        if (S_ISDIR(info.st_mode))
            return;
        throw EInvalidFileName(PlatformText::InvalidFileName(asGiven));
    }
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

// Appends a name's sort key: its UTF-16 units folded as Qt's case-insensitive comparison folds them
// (a low surrogate after a high one stands for the whole character, folded), each folded unit
// written as UTF-8 would write that number. UTF-8 keeps the order of the numbers byte by byte and no
// number's bytes begin another's, so comparing two keys as bytes compares the folded names unit by
// unit, as the comparison of the names does. An ASCII name's key is the name in small letters.
void AppendSortKey(const QString &name, std::string &keys)
{
    char16_t last = 0;
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit < 0x80) {
            keys.push_back(char(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit));
            last = unit;
            continue;
        }
        char32_t folded = unit;
        if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(last))
            folded = QChar::surrogateToUcs4(last, unit);
        folded = QChar::toCaseFolded(folded);
        last = unit;
        if (folded < 0x80) {
            keys.push_back(char(folded));
        } else if (folded < 0x800) {
            keys.push_back(char(0xC0 | (folded >> 6)));
            keys.push_back(char(0x80 | (folded & 0x3F)));
        } else if (folded < 0x10000) {
            keys.push_back(char(0xE0 | (folded >> 12)));
            keys.push_back(char(0x80 | ((folded >> 6) & 0x3F)));
            keys.push_back(char(0x80 | (folded & 0x3F)));
        } else {
            keys.push_back(char(0xF0 | (folded >> 18)));
            keys.push_back(char(0x80 | ((folded >> 12) & 0x3F)));
            keys.push_back(char(0x80 | ((folded >> 6) & 0x3F)));
            keys.push_back(char(0x80 | (folded & 0x3F)));
        }
    }
}

// The first eight bytes of a key as one number that orders as they do; shorter keys are padded with
// zeros, so that equal heads still need the whole keys compared.
quint64 KeyHead(const char *key, size_t length)
{
    quint64 head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < length ? quint64(uchar(key[i])) : 0);
    return head;
}

} // namespace

DirectoryScan ReadDirectory(const QString &directory)
{
    DIR *handle = ::opendir(QFile::encodeName(directory).constData());
    if (!handle)
        throw CannotRead(directory, errno);
    const int fd = ::dirfd(handle);
    DirectoryScan scan;
    scan.directory = directory;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(handle);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        const QByteArrayView bytes(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (!bytes.isValidUtf8())
            continue;
        switch (KindOf(fd, entry)) {
        case EntryKind::File:
            scan.fileNames.append(bytes.data(), size_t(bytes.size()));
            scan.fileEnds.push_back(scan.fileNames.size());
            break;
        case EntryKind::Directory:
            scan.subdirectories.append(QString::fromUtf8(bytes));
            break;
        case EntryKind::Other:
            break;
        }
    }
    const int error = errno;
    ::closedir(handle);
    if (error != 0)
        throw CannotRead(directory, error);
    return scan;
}

QStringList SortedByName(QStringList names)
{
    // All keys in one buffer; the sort moves small records and most comparisons end at the heads.
    struct Keyed {
        quint64 head;
        quint32 at;
        quint32 length;
        qsizetype name;
    };
    qsizetype units = 0;
    for (const QString &name : names)
        units += name.size();
    std::string keys;
    keys.reserve(size_t(units));
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const size_t at = keys.size();
        AppendSortKey(names.at(i), keys);
        keyed.push_back({0, quint32(at), quint32(keys.size() - at), i});
    }
    for (Keyed &k : keyed)
        k.head = KeyHead(keys.data() + k.at, k.length);
    const char *const bytes = keys.data();
    std::sort(keyed.begin(), keyed.end(), [&names, bytes](const Keyed &a, const Keyed &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int order = std::memcmp(bytes + a.at, bytes + b.at, std::min(a.length, b.length));
        if (order != 0)
            return order < 0;
        if (a.length != b.length)
            return a.length < b.length;
        return names.at(a.name) < names.at(b.name);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(names[k.name]));
    return sorted;
}

namespace {

// Asks the system whether the effective user may execute a file of one directory, as starting it
// would ask. A directory that cannot be opened again has no programs.
class ProgramCheck {
public:
    explicit ProgramCheck(const QString &directory)
        : fd_(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~ProgramCheck()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProgramCheck(const ProgramCheck &) = delete;
    ProgramCheck &operator=(const ProgramCheck &) = delete;

    bool MayExecute(std::string_view name)
    {
        if (fd_ < 0)
            return false;
        name_.assign(name);
        return ::faccessat(fd_, name_.c_str(), X_OK, AT_EACCESS) == 0;
    }

private:
    int fd_;
    std::string name_;
};

} // namespace

QStringList MatchingFiles(const DirectoryScan &scan, const TFileMask &mask)
{
    std::optional<ProgramCheck> programs;
    if (mask.TakesPrograms())
        programs.emplace(scan.directory);
    QStringList matching;
    for (size_t i = 0; i < scan.FileCount(); ++i) {
        const std::string_view name = scan.File(i);
        if (mask.Matches(name) || (programs && programs->MayExecute(name)))
            matching.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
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

// ---------------------------------------------------------------------------------------------
// TFileMask

namespace {

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return QChar::toCaseFolded(c);
}

// The character at `at` of a UTF-16 text, whole even when it takes two code units.
char32_t CharacterAt(QStringView text, qsizetype at, qsizetype &length)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() &&
        QChar::isLowSurrogate(text[at + 1].unicode())) {
        length = 2;
        return QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    }
    length = 1;
    return unit;
}

// The character at `at` of a text in valid UTF-8, and how many bytes it takes.
char32_t CharacterAt(std::string_view text, size_t at, size_t &length)
{
    const auto byte = [&text, at](size_t i) { return char32_t(uchar(text[at + i])); };
    const char32_t lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        length = 2;
        return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
    }
    if (lead < 0xF0) {
        length = 3;
        return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
    length = 4;
    return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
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
// The name is UTF-16 (QStringView) or valid UTF-8 (std::string_view); both give the same
// characters.
template <class Text> bool Glob(const std::vector<char32_t> &pattern, Text name)
{
    using Index = decltype(name.size());
    size_t p = 0;
    Index n = 0;
    size_t starAt = SIZE_MAX;
    Index resumeAt = 0;
    while (n < name.size()) {
        Index length = 0;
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
            Index skipped = 0;
            CharacterAt(name, resumeAt, skipped);
            resumeAt += skipped;
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace

TFileMask::TFileMask(const QString &mask)
{
    for (const QString &part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        Pattern pattern;
        pattern.chars = FoldedCharacters(trimmed);
        if (trimmed.endsWith(QLatin1String(".*"))) {
            pattern.endsInDotStar = true;
            pattern.stem = FoldedCharacters(QStringView(trimmed).chopped(2));
        }
        patterns_.push_back(std::move(pattern));
        if (trimmed.compare(QLatin1String("*.exe"), Qt::CaseInsensitive) == 0)
            takesPrograms_ = true;
    }
}

bool TFileMask::Matches(QStringView name) const
{
    for (const Pattern &pattern : patterns_) {
        if (Glob(pattern.chars, name))
            return true;
        if (pattern.endsInDotStar && !name.contains(QLatin1Char('.')) && Glob(pattern.stem, name))
            return true;
    }
    return false;
}

bool TFileMask::Matches(std::string_view utf8Name) const
{
    for (const Pattern &pattern : patterns_) {
        if (Glob(pattern.chars, utf8Name))
            return true;
        if (pattern.endsInDotStar && utf8Name.find('.') == std::string_view::npos &&
            Glob(pattern.stem, utf8Name))
            return true;
    }
    return false;
}

bool TFileMask::IsMask(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

#include "files/FileSystem.h"

#include "base/SysUtils.h"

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

} // namespace FileSystem

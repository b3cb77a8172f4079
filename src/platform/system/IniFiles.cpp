#include "IniFiles.h"

#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <stdio.h> // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Section and key names are cut here, as the old name buffers did.
constexpr qsizetype NameMax = 127;
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Cut whole (half a pair would be written as a character of its own and read back as another name).
// Trimmed twice so that a cut that ends on a blank still names what the file's line will hold.
QString NormalName(const QString &name)
{
    return TrimBlanks(LeftWhole(TrimBlanks(name), NameMax));
}

QChar AsciiLower(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

// Names match regardless of the case of ASCII letters only; "Ä" and "ä" stay different names.
bool SameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool HoldsLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// One matching pair of quotes around the whole value is no part of it.
QByteArray Unquoted(const QByteArray &value)
{
    const qsizetype size = value.size();
    if (size >= 2 && (value[0] == '"' || value[0] == '\'') && value[size - 1] == value[0])
        return value.mid(1, size - 2);
    return value;
}

// The text a value is written as: quoted once more when its own outer quotes would be taken away on
// reading, so that it reads back as written.
QByteArray StoredForm(const QByteArray &value)
{
    if (Unquoted(value) != value)
        return '"' + value + '"';
    return value;
}

// A range of bytes of the file.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

Span Trimmed(const QByteArray &bytes, Span span)
{
    while (span.begin < span.end && IsBlank(bytes[span.begin]))
        ++span.begin;
    while (span.end > span.begin && IsBlank(bytes[span.end - 1]))
        --span.end;
    return span;
}

// Where `c` stands inside the span, or -1; the search never runs past the line.
qsizetype Find(const QByteArray &bytes, Span span, char c)
{
    const char *start = bytes.constData() + span.begin;
    const void *hit = std::memchr(start, c, size_t(span.end - span.begin));
    return hit ? span.begin + (static_cast<const char *>(hit) - start) : -1;
}

// The length of the UTF-8 sequence at `pos` with its code point in `point`, or 0 where the bytes there
// are no valid UTF-8: a stray continuation byte, a lead byte without its continuations, an overlong
// form, a surrogate, a code point above U+10FFFF.
qsizetype Utf8Sequence(const char *bytes, qsizetype size, qsizetype pos, char32_t &point)
{
    const auto byteAt = [bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(pos);
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (length > size - pos)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const unsigned char next = byteAt(pos + i);
        if (next < low || next > high)
            return 0;
        point = (point << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// Names and values are UTF-8. A byte that is no part of valid UTF-8 reads as its Latin-1 character:
// Windows wrote such files in its ANSI code page, and the text must read legibly and compare as the
// same text when it is written back unchanged.
QString ProfileString(const char *bytes, qsizetype size)
{
    QString text;
    text.reserve(size);
    for (qsizetype pos = 0; pos < size;) {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        char32_t point = 0;
        const qsizetype length = byte < 0x80 ? 0 : Utf8Sequence(bytes, size, pos, point);
        if (length == 0) {
            text += QChar(char16_t(byte));
            ++pos;
        } else if (QChar::requiresSurrogates(point)) {
            text += QChar(QChar::highSurrogate(point));
            text += QChar(QChar::lowSurrogate(point));
            pos += length;
        } else {
            text += QChar(char16_t(point));
            pos += length;
        }
    }
    return text;
}

QString ProfileString(const QByteArray &bytes)
{
    return ProfileString(bytes.constData(), bytes.size());
}

QString NameAt(const QByteArray &bytes, Span span)
{
    return NormalName(ProfileString(bytes.constData() + span.begin, span.end - span.begin));
}

// One line of the file: its text without the line ending, and where the next line starts.
struct Line {
    Span text;
    qsizetype next = 0;
    bool HasEnding() const { return next > text.end; }
};

// CRLF, LF and a lone CR each end a line; the last line may have no ending.
QList<Line> SplitLines(const QByteArray &bytes, qsizetype from)
{
    QList<Line> lines;
    const qsizetype size = bytes.size();
    qsizetype pos = from;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < size)
            next += (bytes[next] == '\r' && next + 1 < size && bytes[next + 1] == '\n') ? 2 : 1;
        lines.append(Line{{pos, end}, next});
        pos = next;
    }
    return lines;
}

enum class LineKind { Other, Section, Key };

// What one line means: "[name]" opens a section (text after "]" does not count), "name=value" is a
// key, anything else is never found. Names are normalised; the value span excludes its blanks.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;
    Span value;
};

ParsedLine ParseLine(const QByteArray &bytes, Span line)
{
    const Span text = Trimmed(bytes, line);
    if (text.begin < text.end && bytes[text.begin] == '[') {
        const qsizetype close = Find(bytes, {text.begin + 1, text.end}, ']');
        if (close >= 0)
            return {LineKind::Section, NameAt(bytes, Trimmed(bytes, {text.begin + 1, close})), {}};
    }
    const qsizetype equals = Find(bytes, text, '=');
    if (equals >= 0)
        return {LineKind::Key, NameAt(bytes, Trimmed(bytes, {text.begin, equals})),
                Trimmed(bytes, {equals + 1, text.end})};
    return {};
}

ParsedLine ParseLine(const QByteArray &line)
{
    return ParseLine(line, {0, line.size()});
}

// The settings file's bytes, with each line parsed once. Edits work on the bytes, so that everything
// the edit does not touch stays byte for byte as it was.
class ProfileText {
public:
    explicit ProfileText(const QByteArray &bytes)
        : bytes_(bytes), lines_(SplitLines(bytes_, bytes_.startsWith(Utf8Bom) ? Utf8Bom.size() : 0))
    {
        parsed_.reserve(lines_.size());
        for (const Line &line : lines_)
            parsed_.append(ParseLine(bytes_, line.text));
    }

    // The first section of the name wins, and within it the first key of the name.
    std::optional<QByteArray> Value(const QString &section, const QString &key) const
    {
        const Place place = Locate(section, key);
        if (place.key < 0)
            return std::nullopt;
        const Span value = parsed_[place.key].value;
        return Unquoted(bytes_.mid(value.begin, value.end - value.begin));
    }

    // The file with the key set to `stored`: the key's value replaced in its line, or the key added
    // after the last key of its section, or the section added at the end.
    QByteArray WithValue(const QString &section, const QString &key, const QByteArray &stored) const
    {
        const Place place = Locate(section, key);
        QByteArray result = bytes_;
        if (place.key >= 0) {
            const Span value = parsed_[place.key].value;
            return result.replace(value.begin, value.end - value.begin, stored);
        }
        const QByteArray keyLine = key.toUtf8() + '=' + stored;
        const QByteArray ending = LineEnding();
        if (place.section >= 0) {
            // The new line takes the ending of the line before it: a lone CR put before an LF that
            // starts an empty line would join the two into one CRLF and swallow that line.
            const Line &anchor = lines_[place.lastKey >= 0 ? place.lastKey : place.section];
            if (anchor.HasEnding())
                return result.insert(anchor.next, keyLine + EndingOf(anchor));
            return result.insert(anchor.text.end, ending + keyLine);
        }
        if (!lines_.isEmpty() && !lines_.last().HasEnding())
            result += ending;
        return result + '[' + section.toUtf8() + ']' + ending + keyLine + ending;
    }

private:
    struct Place {
        qsizetype section = -1;
        qsizetype key = -1;
        qsizetype lastKey = -1;
    };

    Place Locate(const QString &section, const QString &key) const
    {
        Place place;
        qsizetype i = 0;
        while (i < parsed_.size() &&
               !(parsed_[i].kind == LineKind::Section && SameName(parsed_[i].name, section)))
            ++i;
        if (i == parsed_.size())
            return place;
        place.section = i;
        for (++i; i < parsed_.size() && parsed_[i].kind != LineKind::Section; ++i) {
            if (parsed_[i].kind != LineKind::Key)
                continue;
            place.lastKey = i;
            if (place.key < 0 && SameName(parsed_[i].name, key))
                place.key = i;
        }
        return place;
    }

    QByteArray EndingOf(const Line &line) const
    {
        return bytes_.mid(line.text.end, line.next - line.text.end);
    }

    // New lines take the file's own line ending; a file without one gets LF.
    QByteArray LineEnding() const
    {
        for (const Line &line : lines_) {
            if (line.HasEnding())
                return EndingOf(line);
        }
        return QByteArrayLiteral("\n");
    }

    QByteArray bytes_;
    QList<Line> lines_;
    QList<ParsedLine> parsed_;
};

// A key and section that would read back as other names (a "=" in a key, a "]" in a section, a key
// line that would read as a section header) or a line break anywhere would write lines nobody asked
// for; such a write is refused like a failed one.
bool CanStore(const QString &section, const QString &key, const QString &value, const QByteArray &stored)
{
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value))
        return false;
    const ParsedLine header = ParseLine('[' + section.toUtf8() + ']');
    const ParsedLine keyLine = ParseLine(key.toUtf8() + '=' + stored);
    return header.kind == LineKind::Section && header.name == section && keyLine.kind == LineKind::Key &&
           keyLine.name == key;
}

[[noreturn]] void RaiseCannotWrite(const QString &fileName)
{
    throw EIniFileException(PlatformText::CannotWrite(fileName));
}

// ---------------------------------------------------------------------------------------------
// The file itself. Only a regular file (or a link to one) is read or written: a FIFO would make the
// program wait forever, a device such as /dev/zero would be read until memory runs out.

// A file descriptor that is closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens a regular file, and nothing else: other kinds are turned away before they are opened (opening
// a device may do something), and again after, in case the name changed in between.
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

enum class Presence { Missing, Unreadable, Read };

struct FileBytes {
    Presence presence = Presence::Missing;
    QByteArray bytes;
};

FileBytes Load(const QString &path)
{
    struct stat info {};
    const Descriptor file(OpenRegular(QFile::encodeName(path), O_RDONLY, info));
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

// What a write starts from: a missing file is an empty one, but a file that exists and cannot be read
// would be lost by writing it, so that is a failed write.
QByteArray TextToEdit(const QString &path, const QString &fileName)
{
    const FileBytes file = Load(path);
    if (file.presence == Presence::Unreadable)
        RaiseCannotWrite(fileName);
    return file.bytes;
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
enum class Outcome { Done, Failed, Unavailable };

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
        // An unnamed new file gets what the umask leaves of 0666 as it is made.
        const Outcome made = unnamed ? file.CreateUnnamed(old ? 0600 : 0666) : file.CreateNamed();
        if (made == Outcome::Unavailable)
            continue;
        if (made == Outcome::Failed || !WriteAll(file.Get(), bytes.constData(), bytes.size(), 0))
            return Outcome::Failed;
        if (old && !TakeOver(file.Get(), *old))
            return Outcome::Unavailable;
        if (!old && !unnamed && ::fchmod(file.Get(), NewFileMode()) != 0)
            return Outcome::Failed;
        if (::fsync(file.Get()) != 0)
            return Outcome::Failed;
        const Outcome replaced = file.Replace(base);
        if (replaced == Outcome::Unavailable)
            continue;
        if (replaced == Outcome::Failed)
            return Outcome::Failed;
        // Some file systems cannot sync a directory; they say so with EINVAL.
        return ::fsync(directory) == 0 || errno == EINVAL ? Outcome::Done : Outcome::Failed;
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

// The steps of a write in place; runs in the helper process, so it only makes system calls on data
// prepared beforehand.
bool RewriteSteps(int fd, const QByteArray &old, const QByteArray &bytes)
{
    const off_t oldSize = old.size();
    const off_t newSize = bytes.size();
    if (newSize > oldSize && !Lengthen(fd, bytes, oldSize)) {
        // A full disk: nothing old was overwritten, and the file gets its old length back.
        (void)::ftruncate(fd, oldSize);
        return false;
    }
    if (WriteAll(fd, bytes.constData(), newSize, 0) && (newSize >= oldSize || ::ftruncate(fd, newSize) == 0))
        return ::fsync(fd) == 0;
    // The room was there, so only an error of the device gets here; the old content goes back as far
    // as it can.
    WriteAll(fd, old.constData(), oldSize, 0);
    (void)::ftruncate(fd, oldSize);
    ::fsync(fd);
    return false;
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
        ::_exit(RewriteSteps(fd, old, bytes) ? 0 : 1);
    if (helper < 0)
        return false;
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes `bytes` as the file at `path`, whose content was `old`.
bool Save(const QString &path, const QByteArray &old, const QByteArray &bytes)
{
    const QFileInfo target(FinalTarget(path));
    struct stat info {};
    const Descriptor existing(OpenRegular(QFile::encodeName(target.filePath()), O_WRONLY, info));
    if (!existing.IsOpen() && errno != ENOENT)
        return false;
    const Descriptor directory(
        ::open(QFile::encodeName(target.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.IsOpen())
        return false;
    const Outcome outcome = ReplaceAtomically(directory.Get(), QFile::encodeName(target.fileName()), bytes,
                                              existing.IsOpen() ? &info : nullptr);
    if (outcome == Outcome::Unavailable && existing.IsOpen())
        return RewriteInPlace(existing.Get(), old, bytes);
    return outcome == Outcome::Done;
}

bool IsBareName(const QString &fileName)
{
    return !fileName.contains(u'/');
}

QString SettingsDirectory()
{
    QString location = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules; taking it would make the file follow the
    // current directory.
    if (location.isEmpty() || QDir::isRelativePath(location))
        return QDir::homePath() + QStringLiteral("/.config");
    return location;
}

int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Up to 8 significant digits form a 32-bit pattern: "$FFFFFFFF" is -1.
std::optional<int32_t> HexNumber(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    uint32_t pattern = 0;
    int significant = 0;
    for (const QChar c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        if (significant > 0 || digit != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        pattern = (pattern << 4) | uint32_t(digit);
    }
    if (negative)
        pattern = 0u - pattern;
    return static_cast<int32_t>(pattern);
}

std::optional<int32_t> DecimalNumber(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    uint64_t magnitude = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -int64_t(magnitude) : int64_t(magnitude));
}

// The old text-to-number conversion: "0x" as the first two characters means "$"; then leading spaces,
// a sign, and decimal digits or "$" and hexadecimal digits. Nothing for any other text and for a
// decimal number outside the 32-bit range.
std::optional<int32_t> ProfileNumber(QString text)
{
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text.replace(0, 2, u'$');
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    if (pos < text.size() && text[pos] == u'$')
        return HexNumber(QStringView(text).mid(pos + 1), negative);
    return DecimalNumber(QStringView(text).mid(pos), negative);
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : fileName_(fileName) {}

QString TIniFile::FileName() const
{
    return fileName_;
}

QString TIniFile::FilePath() const
{
    return IsBareName(fileName_) ? SettingsDirectory() + u'/' + fileName_ : fileName_;
}

// The default too passes the 255-character cut, as it came back through the same buffer.
QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const FileBytes file = Load(FilePath());
    if (file.presence != Presence::Read)
        return ShortString(defaultValue);
    const std::optional<QByteArray> value =
        ProfileText(file.bytes).Value(NormalName(section), NormalName(key));
    return ShortString(value ? ProfileString(*value) : defaultValue);
}

int32_t TIniFile::ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const
{
    return ProfileNumber(ReadString(section, key, QString())).value_or(defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// A settings directory that does not exist yet is made for its owner only, as the desktop's rules
// for that directory ask.
static bool MakeSettingsDirectory(const QString &directory)
{
    if (QFileInfo(directory).isDir())
        return true;
    if (!QDir().mkpath(directory))
        return false;
    QFile::setPermissions(directory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = NormalName(section);
    const QString keyName = NormalName(key);
    const QByteArray text = TrimBlanks(value).toUtf8();
    const QByteArray stored = StoredForm(text);
    if (!CanStore(sectionName, keyName, value, stored))
        RaiseCannotWrite(fileName_);

    const QString path = FilePath();
    const QByteArray old = TextToEdit(path, fileName_);
    const ProfileText profile(old);
    // Compared as the text it reads as, so that a value written back as it was read (a Latin-1 one, a
    // longer one cut on reading) leaves the file as it is.
    const std::optional<QByteArray> current = profile.Value(sectionName, keyName);
    if (current && ShortString(ProfileString(*current)) == ShortString(TrimBlanks(value)))
        return;
    if (IsBareName(fileName_) && !MakeSettingsDirectory(SettingsDirectory()))
        RaiseCannotWrite(fileName_);
    if (!Save(path, old, profile.WithValue(sectionName, keyName, stored)))
        RaiseCannotWrite(fileName_);
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

#pragma once
// The platform's errors, its 16-bit arithmetic and its short texts.
//
// Every failure of the layer is raised as one of these exceptions; the application's one dispatch
// (TApplication::Dispatch) catches what escapes a handler and shows the standard error box with the
// error's message.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message) : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &Message() const { return message_; }

private:
    QString message_;
};

// File and directory operations that failed: a missing file or directory, a file that cannot be
// opened, read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A named file or directory that does not exist (the platform's "invalid file name").
class EInvalidFileName : public EInOutError {
public:
    using EInOutError::EInOutError;
};

// The settings file could not be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// A picture file that does not load: unknown kind, not a valid picture, or too large.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception(QStringLiteral("Integer overflow")) {}
};

class ERangeError : public Exception {
public:
    ERangeError() : Exception(QStringLiteral("Range check error")) {}
};

// Messages with the platform's wording, shared by the raisers and the tests that check them.
namespace PlatformText {
inline QString InvalidFileName(const QString &name)
{
    return QStringLiteral("Invalid file name - %1").arg(name);
}
inline QString CannotWrite(const QString &name)
{
    return QStringLiteral("Unable to write to %1").arg(name);
}
} // namespace PlatformText

// Arithmetic on the numbers that the windows keep as 16-bit signed integers. Each operation checks its
// result and raises EIntOverflow when it leaves -32768..32767, so an overflow ends the handler with an
// error box instead of wrapping round.
namespace Int16 {
inline int16_t Checked(long value)
{
    if (value < INT16_MIN || value > INT16_MAX)
        throw EIntOverflow();
    return static_cast<int16_t>(value);
}
inline int16_t Add(int16_t a, int16_t b)
{
    return Checked(long(a) + long(b));
}
inline int16_t Mul(int16_t a, int16_t b)
{
    return Checked(long(a) * long(b));
}
} // namespace Int16

// Texts that were limited to 255 characters are cut there wherever the behaviour depends on it.
// The first `count` code units of a text, one fewer where the cut would split a character outside
// the basic plane (two code units).
inline QString LeftWhole(const QString &text, qsizetype count)
{
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

constexpr int ShortStringMax = 255;
inline QString ShortString(const QString &text)
{
    return LeftWhole(text, ShortStringMax);
}

// File services by name.
// The full path of a name, relative names taken from the current directory; "." and ".." are resolved
// by the names alone: no link is followed, and the path need not exist.
inline QString ExpandFileName(const QString &name)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}
// Deletes a file; returns whether it was deleted (a missing file is not deleted).
inline bool DeleteFile(const QString &name)
{
    return QFile::remove(name);
}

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
inline std::optional<TFileIdentity> FileIdentity(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return TFileIdentity::Of(info);
}
// The entries of a directory (files, folders, links, hidden or not) whose names equal `name` without
// regard to letter case, as full paths.
inline QStringList EntriesNamedLike(const QString &directory, const QString &name)
{
    QStringList found;
    const QDir dir(directory);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found << dir.absoluteFilePath(entry);
    return found;
}
// Whether a directory entry is there at all, a link that leads nowhere included.
inline bool EntryExists(const QString &path)
{
    return FileIdentity(path).has_value();
}
// The entry that `path` means, by Windows' rule: `path` itself when it is there, else the
// one entry of its folder that is named like it in another letter case, as a full path. Only entries
// that `counts` takes are looked at. Empty when there is none, or more than one.
inline QString EntryMeant(const QString &path, bool (*counts)(const QString &entry) = EntryExists)
{
    if (counts(path))
        return path;
    const qsizetype slash = path.lastIndexOf('/');
    QStringList taken;
    for (const QString &entry : EntriesNamedLike(path.left(slash + 1), path.mid(slash + 1)))
        if (counts(entry))
            taken << entry;
    return taken.size() == 1 ? taken.first() : QString();
}

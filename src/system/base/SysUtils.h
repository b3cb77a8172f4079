#pragma once
// The base of the system services: their errors, the 16-bit arithmetic and the short texts.
//
// Every failure of the system services and of the window classes is raised as one of these
// exceptions; the application's one dispatch (TApplication::Dispatch) catches what escapes a handler
// and shows the standard error box with the error's message.

#include <QDir>
#include <QString>
#include <cstdint>
#include <stdexcept>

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

// Messages in the platform's own wording, shared by the raisers and the tests that check them.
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

#include "IniFiles.h"

#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>
#include <optional>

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

// Trimmed twice so that a cut that ends on a blank still names what the file's line will hold.
QString NormalName(const QString &name)
{
    return TrimBlanks(TrimBlanks(name).left(NameMax));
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

QString NameAt(const QByteArray &bytes, Span span)
{
    return NormalName(QString::fromUtf8(bytes.constData() + span.begin, span.end - span.begin));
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

// The file's bytes; nothing when it is missing or cannot be read.
std::optional<QByteArray> Load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// What a write starts from: a missing file is an empty one, but a file that exists and cannot be read
// would be lost by writing it, so that is a failed write.
QByteArray TextToEdit(const QString &path, const QString &fileName)
{
    if (!QFileInfo::exists(path))
        return {};
    const std::optional<QByteArray> bytes = Load(path);
    if (!bytes)
        RaiseCannotWrite(fileName);
    return *bytes;
}

// Through QSaveFile, so that a crash mid-save leaves the old file or the new one; it keeps the file's
// permissions, and writes in place where the directory cannot take its temporary file. A rename would
// replace even a read-only file, so that is checked first.
void Save(const QString &path, const QByteArray &bytes, const QString &fileName)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable())
        RaiseCannotWrite(fileName);
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        RaiseCannotWrite(fileName);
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
    const std::optional<QByteArray> bytes = Load(FilePath());
    if (!bytes)
        return ShortString(defaultValue);
    const std::optional<QByteArray> value = ProfileText(*bytes).Value(NormalName(section), NormalName(key));
    return ShortString(value ? QString::fromUtf8(*value) : defaultValue);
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
    const ProfileText profile(TextToEdit(path, fileName_));
    if (profile.Value(sectionName, keyName) == text)
        return;
    if (IsBareName(fileName_) && !MakeSettingsDirectory(SettingsDirectory()))
        RaiseCannotWrite(fileName_);
    Save(path, profile.WithValue(sectionName, keyName, stored), fileName_);
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

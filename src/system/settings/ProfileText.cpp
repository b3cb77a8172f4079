// The settings file's text: lines, sections and keys, the look-up, the edit of one value, and the
// cuts names and values pass through. Works on bytes only; see ProfileText.h.
#include "settings/ProfileText.h"

#include "base/SysUtils.h"

#include <cstring>

namespace Profile {

namespace {

// Section and key names count up to their 127th code unit: a longer name in the file and a longer
// name asked for are cut alike, so they still match.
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
QString DecodedAt(const char *bytes, qsizetype size)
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

QString NameAt(const QByteArray &bytes, Span span)
{
    return NormalName(DecodedAt(bytes.constData() + span.begin, span.end - span.begin));
}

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

} // namespace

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

QString Decoded(const QByteArray &bytes)
{
    return DecodedAt(bytes.constData(), bytes.size());
}

// Quoted once more when the value's own outer quotes would be taken away on reading.
QByteArray StoredForm(const QByteArray &value)
{
    if (Unquoted(value) != value)
        return '"' + value + '"';
    return value;
}

bool CanStore(const QString &section, const QString &key, const QString &value, const QByteArray &stored)
{
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value))
        return false;
    const ParsedLine header = ParseLine('[' + section.toUtf8() + ']');
    const ParsedLine keyLine = ParseLine(key.toUtf8() + '=' + stored);
    return header.kind == LineKind::Section && header.name == section && keyLine.kind == LineKind::Key &&
           keyLine.name == key;
}

// The number forms a value may take: "0x" as the first two characters means "$"; then leading spaces,
// a sign, and decimal digits or "$" and hexadecimal digits. Nothing for any other text and for a
// decimal number outside the 32-bit range.
std::optional<int32_t> Number(QString text)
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

Text::Text(const QByteArray &bytes)
    : bytes_(bytes), lines_(SplitLines(bytes_, bytes_.startsWith(Utf8Bom) ? Utf8Bom.size() : 0))
{
    parsed_.reserve(lines_.size());
    for (const Line &line : lines_)
        parsed_.append(ParseLine(bytes_, line.text));
}

std::optional<QByteArray> Text::Value(const QString &section, const QString &key) const
{
    const Place place = Locate(section, key);
    if (place.key < 0)
        return std::nullopt;
    const Span value = parsed_[place.key].value;
    return Unquoted(bytes_.mid(value.begin, value.end - value.begin));
}

QByteArray Text::WithValue(const QString &section, const QString &key, const QByteArray &stored) const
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

Text::Place Text::Locate(const QString &section, const QString &key) const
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

QByteArray Text::EndingOf(const Line &line) const
{
    return bytes_.mid(line.text.end, line.next - line.text.end);
}

// New lines take the file's own line ending; a file without one gets LF.
QByteArray Text::LineEnding() const
{
    for (const Line &line : lines_) {
        if (line.HasEnding())
            return EndingOf(line);
    }
    return QByteArrayLiteral("\n");
}

} // namespace Profile

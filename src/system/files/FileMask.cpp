#include "files/FileMask.h"

#include <QChar>
#include <QStringList>

#include <cstdint>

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

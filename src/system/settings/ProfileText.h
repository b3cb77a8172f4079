#pragma once
// The settings file's text, apart from the file: how its bytes are cut into lines, sections and keys,
// how a key is looked up, how one value is set while every other byte stays as it was, and the cuts a
// name and a value pass through. Hand-edited settings files rely on these rules (see
// docs/settings-file.md). Reading and writing the file itself is DurableFile's job.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace Profile {

// A name as it is looked up and stored: blanks and tabs trimmed, cut to 127 UTF-16 code units without
// splitting a character.
QString NormalName(const QString &name);
// Only blanks and tabs count as blanks in the settings file.
QString TrimBlanks(const QString &text);
// The text that bytes of the file read as: UTF-8, with a byte that is no part of valid UTF-8 read as
// its Latin-1 character.
QString Decoded(const QByteArray &bytes);
// The bytes a value is written as, so that it reads back as written.
QByteArray StoredForm(const QByteArray &value);
// Whether `value`, stored as `stored`, fits one key line under one section line that read back as
// exactly this section and key. A line break anywhere, a "=" in a key, a "]" in a section, or a key
// line that reads as a section header would write lines nobody asked for; the caller refuses such a
// write like a failed one.
bool CanStore(const QString &section, const QString &key, const QString &value, const QByteArray &stored);
// A value read as a 32-bit number, or nothing for any text that is not one.
std::optional<int32_t> Number(QString text);

// A range of bytes of the file.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// One line of the file: its text without the line ending, and where the next line starts.
struct Line {
    Span text;
    qsizetype next = 0;
    bool HasEnding() const { return next > text.end; }
};

enum class LineKind { Other, Section, Key };

// What one line means: "[name]" opens a section (text after "]" does not count), "name=value" is a
// key, anything else is never found. Names are normalised; the value span excludes its blanks.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;
    Span value;
};

// The settings file's bytes, with each line parsed once. Edits work on the bytes, so that everything
// the edit does not touch stays byte for byte as it was. Section and key names given to it are
// normalised already (NormalName).
class Text {
public:
    explicit Text(const QByteArray &bytes);

    // The value's bytes with one pair of outer quotes taken away. The first section of the name wins,
    // and within it the first key of the name.
    std::optional<QByteArray> Value(const QString &section, const QString &key) const;

    // The file with the key set to `stored`: the key's value replaced in its line, or the key added
    // after the last key of its section, or the section added at the end.
    QByteArray WithValue(const QString &section, const QString &key, const QByteArray &stored) const;

private:
    struct Place {
        qsizetype section = -1;
        qsizetype key = -1;
        qsizetype lastKey = -1;
    };

    Place Locate(const QString &section, const QString &key) const;
    QByteArray EndingOf(const Line &line) const;
    QByteArray LineEnding() const;

    QByteArray bytes_;
    QList<Line> lines_;
    QList<ParsedLine> parsed_;
};

} // namespace Profile

#pragma once
// The settings file: a text file of "[section]" lines and "key=value" lines. Users edit it by hand,
// and their files rely on the rules it is read and written by, which therefore stay as they are. The
// text's rules are in ProfileText.h, the write that survives a crash in DurableFile.h.
//
// A TIniFile only keeps the file's name. Every operation opens the file anew, so a load and a later
// save never share a stale copy, and a write changes nothing in the file but the one line it writes.
// See docs/settings-file.md for the rules in full.

#include <QString>
#include <cstdint>

class TIniFile {
public:
    // Keeps the name unchanged and opens nothing; a missing file is no error.
    explicit TIniFile(const QString &fileName);

    QString FileName() const;
    // The path every operation uses: a bare name lies in the settings directory, never in the current
    // directory; a name holding "/" is taken as a path.
    QString FilePath() const;

    // The stored value cut to 255 characters, or the default when the file, section or key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The value as a 32-bit number ("0x" at the start means hexadecimal); anything else gives the default.
    int32_t ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const;
    // ReadInteger with 0 or 1 as the default; any number but 0 is true.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // Changes the key's line, or adds the key or the section. Raises EIniFileException naming FileName()
    // when the file cannot be written, and for a value or a name that cannot be stored on one line.
    void WriteString(const QString &section, const QString &key, const QString &value);
    // WriteString with "1" or "0".
    void WriteBool(const QString &section, const QString &key, bool value);

private:
    QString fileName_;
};

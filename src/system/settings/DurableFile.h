#pragma once
// A small file, such as the settings file, read whole and written whole or not at all: a crash or a
// kill of the program in the middle of a write leaves the old content or the new content, never a mix
// and never less than the old content. Only a regular file (or a link to one) is read or written.
// See docs/settings-file.md for the ways a write takes and what each leaves behind.

#include <QByteArray>
#include <QString>

namespace DurableFile {

enum class Presence { Missing, Unreadable, Read };

struct Contents {
    Presence presence = Presence::Missing;
    QByteArray bytes;
};

// The file's bytes. A write in place still finishing in its helper process is waited for, 2 seconds
// at most; after that the file is read anyway. A FIFO, a device or a directory is unreadable at once.
Contents Load(const QString &path);

// Writes `bytes` as the file at `path`, whose content was `old` when it was loaded; a symbolic link
// stays a link and its target is written. False when the write failed, which leaves the old content
// (a device error during a write in place may keep it from being put back whole).
bool Save(const QString &path, const QByteArray &old, const QByteArray &bytes);

} // namespace DurableFile

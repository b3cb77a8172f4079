#pragma once
// A record of the files that a program wrote for itself and means to delete, kept across its runs in
// a file of the user's own: a later run tells a file that an earlier one left behind (it was killed,
// or its clean-up never came) from a file of the user's under the same name. A file is the one
// recorded only while it is exactly that: the same path, the same identity (device and inode), the
// same size and the same time of its last change, to the nanosecond.
//
// The record holds one line a file: device, inode, size, modification time in nanoseconds, and the
// path, percent-encoded. It is written whole each time, to a new file that replaces the old one, under
// a lock file beside it, so that two runs at once lose no entry.

#include <QString>

namespace WrittenFiles {

// The folder of the user's own for a program's state: $XDG_STATE_HOME, else ~/.local/state, else the
// runtime directory ($XDG_RUNTIME_DIR); empty when none is known.
QString StateFolder();

// Records the file now at `path` (a full path) in the record file `record`, whose folder is made
// (private) when missing. False when the file is gone or the record cannot be written.
bool Add(const QString &record, const QString &path);
// Whether the entry at `path` is exactly a file that `record` holds.
bool Holds(const QString &record, const QString &path);
// Takes `path` out of the record.
void Forget(const QString &record, const QString &path);

} // namespace WrittenFiles

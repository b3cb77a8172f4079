#pragma once
// The scratch directories of DOS starts. Each start gets a fresh one, mounted as a drive of its own
// in DOSBox, for the batch file that runs the program, its output, its recorded errorlevel and the
// short links through which the other drives are mounted. It is removed when that DOSBox ends. A
// DOSBox that outlives the program that started it leaves its directory behind, so every start first
// removes the directories whose DOSBox is gone.
//
// Where they live: in the user's runtime directory ($XDG_RUNTIME_DIR) when it is set and is the
// user's own private directory (short, and nobody else's), else in the temporary directory ($TMPDIR
// or /tmp). Each is made fresh by mkdtemp under a name of the user's own, "dos-scratch-<uid>-XXXXXX",
// private (0700): no folder of a fixed name is needed, so nobody can take that name from us, and
// nobody but us can put a file into one. The files in it decide what DOSBox runs.
//
// The clean-up trusts no name: it removes only real directories (never a link) that the user owns and
// that nobody else may enter, and empties them through their opened directory without following any
// link, so that nothing outside a scratch directory can be deleted, whatever is planted there.

#include <QString>

namespace DosScratch {

// The folder in which the scratch directories are made: the runtime directory, or the temporary one.
QString Base();

// The environment variable that named Base() ("XDG_RUNTIME_DIR" or "TMPDIR"), empty for /tmp itself;
// for the reasons that name it.
QString BaseSource();

// The name every scratch directory of this user starts with.
QString NamePrefix();

// A fresh, empty scratch directory (its full path), after removing the abandoned ones; empty when
// none can be made, with the reason in plain words in `reason`.
QString Make(QString &reason);

// Records the process that uses `scratch` (DOSBox) and the one that started it (this one, which
// reads the results and removes the directory), so that a later start, of this program or another,
// can tell whether the directory is still in use.
void RecordUser(const QString &scratch, int pid);

// Removes a scratch directory and everything in it, following no link; a link in its place, or a
// directory that is not the user's own private one, is left alone.
void Remove(const QString &scratch);

// Removes the scratch directories whose recorded processes have both ended (or that never got a
// record and are older than a minute: their start failed half-way).
void RemoveAbandoned();

// Whether the file system that holds `scratch` has no room left for another file: a program whose
// results were never recorded may have found it full.
bool IsFull(const QString &scratch);

} // namespace DosScratch

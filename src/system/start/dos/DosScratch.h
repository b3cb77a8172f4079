#pragma once
// The scratch directories of DOS starts. Each start gets a fresh one, mounted as a drive of its own
// in DOSBox, for the batch file that runs the program, its output and its recorded errorlevel. It is
// removed when that DOSBox ends. A DOSBox that outlives the program that started it leaves its
// directory behind, so every start first removes the directories whose DOSBox is gone.
//
// They live in one folder of the user's own under the temporary directory ($TMPDIR or /tmp),
// "dos-scratch-<uid>", made private (0700) and refused when it is anything else (a link, another
// user's), since the files in it decide what DOSBox runs.

#include <QString>

namespace DosScratch {

// The folder that holds the scratch directories.
QString Folder();

// A fresh, empty scratch directory (its full path), after removing the abandoned ones; empty when
// none can be made, with the reason in plain words in `reason`.
QString Make(QString &reason);

// Records the process that uses `scratch` (DOSBox) and the one that started it (this one, which
// reads the results and removes the directory), so that a later start, of this program or another,
// can tell whether the directory is still in use.
void RecordUser(const QString &scratch, int pid);

// Removes a scratch directory and everything in it.
void Remove(const QString &scratch);

// Removes the scratch directories whose recorded processes have both ended (or that never got a
// record and are older than a minute: their start failed half-way).
void RemoveAbandoned();

} // namespace DosScratch

#pragma once
// Starting a DOS program (an MZ image, a .COM memory image, a .BAT batch file) in DOSBox, and
// bringing its errorlevel and its output back as a Linux program's exit status and output.
//
// - DOSBox runs with a configuration of its own (-conf, nothing read from or written to the user's
//   home), no sound, cycles=max; headless (SDL's dummy drivers) unless the start is interactive, when
//   the program gets a visible DOSBox window.
// - The working directory (the current one when empty) is mounted as C: and is the current drive;
//   the program's directory as D: (C: when it is the same one); a fresh scratch directory
//   (DosScratch.h) as E:. Each is mounted itself, never through a parent, since inside a mounted
//   parent a long name turns into NAME~1. C: and D: are mounted through links in the scratch
//   directory named after their drives, so that every mount line names a short path of ours: a
//   folder's own path, however deep (DOSBox crashes on a mount path of 239 bytes or more) and
//   whatever it holds, never becomes a line of the start-up commands. The scratch directory's own
//   path is checked as any mounted path is; a start whose scratch folder cannot be a drive is
//   refused with the reason.
// - A generated batch file on E: (code page 437, CRLF) runs the program, a .BAT with CALL, its output
//   redirected to E:\OUT.TXT, and records the errorlevel (0 to 255) in E:\LEVEL.TXT. DOSBox itself
//   always exits with 0, also when ended by SIGTERM: the record is the program's status, and no
//   record means that it ended before it finished. A headless start first loads a small resident
//   helper (LiveOutput.h) through which DOSBox writes the program's output out as it comes, so that
//   it can be read while the program still runs (TShellStart::running).
// - The parameter text is the DOS command tail, unchanged but for two things: an argument that is a
//   path in one of the mounted directories is written with its drive letter (C:\NAME.BMP), and a "%"
//   is doubled for the batch line.
// - Refused before anything starts, each with its reason: a program name that is not a DOS (8.3)
//   name; a directory whose path holds a double quote or a control character (it cannot be mounted);
//   a path in the tail that DOS cannot name (8.3 in every part), or the program's own name, when
//   its folder holds it in two letter cases (LetterCaseTwins); a tail longer than 126
//   bytes, its leading blank included (DOS would cut it without a word), or one holding a character of no DOS
//   code page, a control character, or one of < > | (the batch line would take them as a redirection or
//   pipe).

#include "start/program/ChildProgram.h"
#include "start/program/StartResults.h"

#include <QString>

namespace DosStart {

// The most a DOS command tail holds: the blank after the program's name and the parameter text.
constexpr int MaxTailBytes = 126;

// Whether `name` is a DOS file name: 1 to 8 characters, optionally a dot and 1 to 3 more, of the
// letters, digits and signs DOS allows. Anything else DOSBox shows cut or as NAME~1.
bool IsShortName(const QString &name);
// Whether `path` is a DOS name or path of such names ("NAME.BMP", "CARS\\NAME.BMP", "C:\\CARS\\"),
// "." and ".." included.
bool IsShortPath(const QString &path);
// The rule of DOS names in a few words, for the boxes that refuse a name.
QString ShortNameRule();

// Starts the DOS program at `program` (an absolute path; `batchFile` for a .BAT) with the parameter
// text `tail` in `directory` (the current directory when empty). With `interactive` it runs in a
// visible window, otherwise headless. `onExit` (when set) is told its end as for any program: the
// recorded errorlevel as status, its redirected output as the last lines.
TShellStart Start(const QString &program, bool batchFile, const QString &tail, const QString &directory,
                  bool interactive, TProgramExitEvent onExit);

// Why `path` cannot be named by a mount line: a double quote would end the name, a control character
// start another line, and DOSBox crashes on a path of 239 bytes or more. Empty when it can.
QString MountPathProblem(const QString &path);
// The start-up command that mounts `path` as `drive`; `path` must have no MountPathProblem.
QString MountLine(QChar drive, const QString &path);
// Makes the link through which `directory` is mounted as `drive`, in `scratch`, and returns its path;
// empty, with the reason in `reason`, when it cannot be made.
QString LinkForDrive(const QString &scratch, QChar drive, const QString &directory, QString &reason);

// DOS sees no letter case: of two entries A.JAM and a.jam it can reach only one, and a program handed
// either name may read or replace the other. The entries named like the first part of `path`
// (relative to `directory`, with "/" or "\\") that the folder holds in more than one letter case, as
// full paths; empty when every part of it names one entry or none.
QStringList LetterCaseTwins(const QString &directory, const QString &path);
// The same for many bare names in one folder, read once: the twins of the first of `names` that
// has any.
QStringList LetterCaseTwinsOfAny(const QString &directory, const QStringList &names);
// The reason that refuses a DOS program those `twins`, naming them.
QString LetterCaseTwinsRefusal(const QStringList &twins);

// The DOSBox configuration every start uses, with `autoexec` as its start-up commands; for the
// benchmark that measures DOSBox alone beside a start.
QByteArray Configuration(const QStringList &autoexec);
// Where a start keeps that configuration in its folder.
QString ConfigurationFile(const QString &folder);

// Lines of a DOS text file (a batch file), in code page 437 with DOS line ends.
QByteArray DosLines(const QStringList &lines);
// Writes a file of the scratch drive whole; false when it could not.
bool WriteFile(const QString &path, const QByteArray &bytes);

} // namespace DosStart

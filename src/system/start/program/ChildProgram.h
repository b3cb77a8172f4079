#pragma once
// Starting a program as our own child and watching it: posix_spawn in a session of its own, its end
// reaped from the event loop (a pidfd, or a poll where the kernel has none), its output captured, and
// the hand-over of that output at our own end.
//
// - The child runs in a session of its own (so it outlives us and no terminal signal of ours reaches
//   it), with no descriptor above 2, every signal at its default. It is not waited for: its end is
//   reaped from the event loop, so it never stays a zombie. Its argv[0] is its absolute path.
// - A child that ends with us (TOptions::endsWithUs: a helper of ours that nobody sees, such as a
//   headless emulator) is killed with its process group at our orderly end, and by the system the
//   moment we die, however we die (a parent-death signal set before it runs). What it leaves (a
//   scratch directory) is removed then too: by us, or after our death by a small warden process
//   that waits for it. Every other child outlives us, as the user's own programs must.
// - A watched child can be stopped (TRunningProgram): its process group is asked to end (SIGTERM),
//   then killed (SIGKILL) if it has not ended a few seconds later.
// - A watched start (with an exit event) sends the child's standard output and error through a pipe
//   that the event loop drains as it fills, so a chatty program never stalls; the last lines are kept
//   for the exit event. If we end first, the pipe is handed to a small drainer of its own, so the
//   program is not killed by a broken pipe when it next writes.

#include "start/program/StartResults.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// How a started program ended.
struct TProgramExit {
    bool signalled = false; // ended by a signal, not by exiting
    int status = 0;         // its exit status, or the number of the signal that ended it
    // The last lines (at most about 10 lines and 2 KB) that it wrote on its standard output and error,
    // one text per line, control characters made visible (VisibleText).
    QStringList lastOutput;
    // It ended without saying how: a program run inside another (a DOS program in DOSBox) whose
    // end was never recorded. Its status means nothing then.
    bool unfinished = false;
    // Why it is unfinished, when that is known (no room to record its end), in plain words.
    QString why;
    // It ended because its starter stopped it (TRunningProgram::Stop).
    bool stopped = false;
    bool Succeeded() const { return !signalled && !unfinished && status == 0; }
};
using TProgramExitEvent = std::function<void(const TProgramExit &)>;

// How many started programs have not been reaped yet (or still hold their output pipe open), and how
// many jobs handed to a program kept ready run (see ChildProgram::CountHandedWork).
int WatchedProgramCount();

namespace ChildProgram {

// How much of a program's output is kept for its exit event.
constexpr qsizetype KeptOutputBytes = 2048;
constexpr int KeptOutputLines = 10;

// The last lines of `output` (its end, when `cut`, or its last KeptOutputBytes: a line that lost its
// beginning is dropped), each decoded by `decode` and made visible, empty ones left out.
QStringList LastOutputLines(const QByteArray &output, bool cut,
                            const std::function<QString(const QByteArray &)> &decode);

// What a start may add to the plain spawn.
struct TOptions {
    // Variables set for the child ("NAME=value"), on top of our own environment.
    QStringList environment;
    // Told the child's process id once it runs.
    std::function<void(int pid)> started;
    // It never outlives us (see above).
    bool endsWithUs = false;
    // For a child that ends with us: a directory of ours alone that goes, with everything in it, once
    // the child has ended, also when we died first. Its entries are removed without following a link.
    QString scratchDirectory;
    // Runs once the child has ended where no exit event tells of it: at our orderly end, once it has
    // been killed there, or when it was started without one. (Whoever is told of the end cleans up.)
    std::function<void()> cleanUp;
    // A program kept running to be handed jobs (a DOS emulator that waits for the next one): it is no
    // started program of WatchedProgramCount's, the jobs it runs are.
    bool keptReady = false;
    // Its output may stay open after it has ended, held by processes that it left running (Wine's own,
    // beside the first program of a server): it counts for WatchedProgramCount only until it ends.
    bool outputOutlivesIt = false;
    // A descriptor of ours that becomes the child's standard input (ours when -1).
    int input = -1;
};

// A job handed to a program kept ready begins (+1) or has been told its end (-1).
void CountHandedWork(int change);

// How long a stopped program has to end before it is killed.
constexpr int StopGraceMs = 3000;

// Starts `program` (an absolute path) with `arguments` in `directory` (the current directory when
// empty). With `onExit` set, its output goes through the drained pipe and `onExit` runs from the event
// loop once it has ended; without it, it writes where we write. A watched start that runs hands out
// the program while it runs (TShellStart::running).
TShellStart Spawn(const QString &program, const QStringList &arguments, const QString &directory,
                  TProgramExitEvent onExit, const TOptions &options = {});

// Our orderly end, also before the process's own (a run of the program's windows ends): the
// children that end with us are killed and waited for, and what they leave is cleaned up.
void EndChildrenTiedToUs();

// Runs `action` at each orderly end (EndChildrenTiedToUs), before the children tied to us are killed:
// for a helper that ends better of its own accord.
void AtOrderlyEnd(std::function<void()> action);

} // namespace ChildProgram

#pragma once
// One DOSBox kept ready for the headless DOS starts: DOSBox's own boot takes about 0.64 s, a job
// inside a running DOSBox a few milliseconds.
//
// - The first headless start boots it with the job already waiting; afterwards it waits for the next
//   job in a batch loop of its start-up commands, which mounts its own folder (a scratch directory,
//   DosScratch.h) as Y: and calls Y:\NEXT.BAT once that appears. A job is handed over as that file:
//   the job's own mount lines, the DOS clock set to ours, and the environment put back as it was at
//   the boot. The loop then unmounts Y:, calls the job's E:\RUN.BAT from C: as a DOSBox of its own
//   does, records the environment the job left in E:\ENV.TXT and its end in E:\DONE.TXT, and
//   unmounts C:, D: and E:. So a job sees exactly the drives, the current drive and folder, the
//   environment and the scratch drive's files of a DOSBox of its own, and nothing of the job before.
// - Waiting, DOSBox is stopped (SIGSTOP) and costs nothing: DOSBox 0.74 runs its emulation every
//   millisecond even when the emulated processor halts, about 1.5 % of a core. It is continued for
//   each job. It is ended after a minute without jobs, at our orderly end, and at any other end of
//   ours (a child tied to us: the parent-death signal SIGKILL, which also ends a stopped process; its
//   folder is then removed by the warden), and so at the end of the desktop session. Each Livrix has
//   its own.
// - Never worse than a DOSBox of its own: a job that the waiting DOSBox does not take (it died or
//   hangs), or that cannot be handed to it (it is busy with another job, or it cannot be started),
//   runs in a DOSBox of its own instead, once. A DOSBox that ends while it runs a job (also one that
//   the user stops through the start's running program) ends that job only, with the same result as
//   a DOSBox of its own that ended there.

#include "start/program/ChildProgram.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace WaitingDosBox {

// A headless DOS start made ready: its scratch directory holds its batch file, and the links and
// the configuration of a DOSBox of its own.
struct TJob {
    QString dosbox;         // DOSBox's absolute path
    QStringList mountLines; // the start-up commands that mount the job's drives, E: last
    QString scratch;        // its scratch directory, drive E:
    // Starts the job in a DOSBox of its own; `ended` is told that DOSBox's end.
    std::function<TShellStart(TProgramExitEvent ended)> startAlone;
    // Told the end of the DOSBox that ran the job, as the job's own DOSBox's end.
    TProgramExitEvent ended;
};

// Runs `job` in the waiting DOSBox, booting one when there is none, or in a DOSBox of its own when
// the waiting one cannot take it.
TShellStart Run(TJob job);

// Whether headless starts are handed to a waiting DOSBox (the default); off, each runs in a DOSBox
// of its own. For the measurements and the tests that compare the two.
void SetKeptReady(bool keptReady);

// How long the waiting DOSBox waits for the next job before it ends (a minute); for the tests.
void SetIdleEnd(int milliseconds);

// Where the scratch directory of a job handed over lies now: in the waiting DOSBox's folder while
// that runs the job, else at `scratch`, where its start made it. For what the job has written so far.
QString JobFolder(const QString &scratch);

// The process id of the waiting DOSBox, 0 when there is none.
int ProcessId();

// Ends the waiting DOSBox (and the job it runs) and removes its folder, as our end does.
void End();

} // namespace WaitingDosBox

#pragma once
// Starting a Windows program (a PE or NE image) in Wine: "wine PROGRAM ARGS..." in the working
// directory, in the user's own Wine prefix, with Wine's debugging messages off (WINEDEBUG=-all), so
// that what the program writes is what comes back. An argument that is a path of this machine
// ("/...") is given as Wine's drive Z: sees it ("Z:\..."). Its end is reported as any program's.
//
// Wine's server ends 3 s after its last program, and the start after that pays about 0.5 s for a new
// one. Once a Windows program has ended, a Wine program of ours keeps the server for the next: cmd's
// PAUSE, reading from a pipe that only we hold. It ends when we end, however we end (at our orderly
// end we close the pipe; at any other the system does), and the server ends 3 s after the last
// program still running, as Wine has it.
//
// A 32-bit or 16-bit program needs a 32-bit Wine: without one, Wine ends with status 0 having done
// nothing, so its presence is checked first and the start refused with a reason when it is missing.

#include "start/program/ChildProgram.h"
#include "start/program/ProgramFormat.h"
#include "start/program/StartResults.h"

#include <QString>

namespace WineStart {

// Whether the Wine at `wine` (the launcher found on PATH) can run 32-bit programs.
bool HasThirtyTwoBitWine(const QString &wine);

// Starts the Windows program at `program` in Wine. A program that is not `interactive` (a tool whose
// output is what matters) never outlives us: Wine's process of it is tied to us, and once it is gone,
// Wine's server and its services for the prefix end by themselves, as after any Wine program (within
// a few seconds), unless other Wine programs of the user's still use them.
TShellStart Start(const QString &program, TProgramFormat format, const QString &parameters,
                  const QString &directory, bool interactive, TProgramExitEvent onExit);

// The process id of the Wine program that keeps the server, 0 when there is none.
int ServerKeeperId();

} // namespace WineStart

#pragma once
// The program start: hands a program file, a parameter text and a working directory to the system and
// returns at once, with a result code (start/program/StartResults.h). The one door through which every
// program is started; the rooms behind it:
// - start/program/: what every start shares: ProgramFile.h (which file the program text names, and
//   whether it is a program or a document), ProgramFormat.h (what a program file is by its bytes),
//   WindowsCommandLine.h (how the parameter text becomes the program's arguments, by the Windows
//   rules), ChildProgram.h (the start as our own child, the watch over its end and its output),
//   StartResults.h (the result codes and the reasons of a failed start in plain words);
// - start/dos/ and start/wine/: the starts of DOS programs in DOSBox and of Windows programs in Wine,
//   which report back as any program.
//
// No shell is ever involved: nothing in any text is expanded, globbed or run. A program runs in the
// working directory given, or in the current directory when that text is empty. A document (an
// existing regular file that is not executable) is opened with the desktop's program for it,
// "xdg-open" from PATH, given the file's absolute path as its one argument; the parameters are ignored.
// A file marked executable that the system cannot run (no "#!" line, wrong format) is not handed to a
// shell as a fallback: that start fails with AccessDenied.
//
// Every text is taken up to its first NUL character, as a system call would see it; apart from that
// texts of any length are passed whole, never cut.

#include "start/program/ChildProgram.h"
#include "start/program/ProgramFormat.h"
#include "start/program/StartResults.h"

#include <QString>
#include <cstdint>

// Starts `file` (a program, or a document to open) with `parameters` in `directory`, and is told of
// the program's end: with `onExit` set, the program's standard output and
// error go through the drained pipe and `onExit` runs from the event loop once the program has ended
// (not at all when the start failed). Without it the program writes where we write.
// `mode` says whether the program is the user's to work with (its own window) or a tool whose output
// is what matters; only a DOS program is started differently for it (a visible DOSBox window).
// `refusal`, when set, is the caller's own say once the program file is found and known by its
// bytes: a reason in plain words refuses the start (AccessDenied) before anything is started; an
// empty text lets it go on.
enum class TStartMode { Tool, Interactive };
using TStartRefusal = std::function<QString(TProgramFormat format)>;
TShellStart ShellStart(const QString &file, const QString &parameters, const QString &directory,
                       TProgramExitEvent onExit = {}, TStartMode mode = TStartMode::Tool,
                       const TStartRefusal &refusal = {});

#pragma once
// The program start: hands a program file, a parameter text and a working directory to the system and
// returns at once, with a result code (StartResults.h). The one door through which every program is
// started; the rooms behind it:
// - ProgramFile.h: which file the program text names, and whether it is a program or a document;
// - WindowsCommandLine.h: how the parameter text becomes the program's arguments (the Windows rules);
// - ChildProgram.h: the start as our own child, the watch over its end and its output;
// - StartResults.h: the result codes and the reasons of a failed start in plain words;
// - ProgramFormat.h: what a program file is by its bytes; DosStart.h and WineStart.h: the starts of
//   DOS programs in DOSBox and of Windows programs in Wine, which report back as any program.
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

#include "ChildProgram.h"
#include "ProgramFormat.h"
#include "StartResults.h"

#include <QString>
#include <cstdint>

// Starts `file` (a program, or a document to open) with `parameters` in `directory`. showCommand is
// accepted and ignored: the started program's windows are its own business.
uint16_t ShellExecute(const QString &file, const QString &parameters, const QString &directory,
                      int showCommand);

// ShellExecute, and told of the program's end: with `onExit` set, the program's standard output and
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

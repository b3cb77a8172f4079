#pragma once
// The shell start: hands a program file, a parameter text and a working directory to the system and
// returns at once, with the old shell's result codes.
//
// How a start works here:
// - No shell is ever involved. The parameter text is split into arguments by the Windows command-line
//   convention (SplitCommandLine), because the programs started were written for it; nothing in any
//   text is expanded, globbed or run.
// - A program file holding "/" is a path, relative to the current directory when not absolute (never to
//   the working directory). A bare name is looked up in PATH only: never in the current directory, and
//   empty or relative PATH entries are skipped, since they would mean the current directory.
// - An executable regular file is started with posix_spawn as our own child, in a session of its own
//   (so it outlives us and no terminal signal of ours reaches it), with no descriptor above 2. It is
//   not waited for: its end is reaped from the event loop (a pidfd), so it never stays a zombie.
//   It runs in the working directory given, or in the current directory when that text is empty. Its
//   argv[0] is its absolute path.
// - An existing regular file that is not executable is a document: it is opened with the desktop's
//   program for it, "xdg-open" from PATH, given the file's absolute path as its one argument; the
//   parameters are ignored.
// - A file marked executable that the system cannot run (no "#!" line, wrong format) is not handed to a
//   shell as a fallback: that start fails with AccessDenied.
// - Every text is taken up to its first NUL character, as the old zero-terminated copies were; apart
//   from that texts of any length are passed whole (the old 79-character buffers are gone).
// - showCommand is accepted and ignored: the started program's windows are its own business.
// - A watched start (ShellStart with an exit event) sends the program's standard output and error
//   through a pipe that the event loop drains as it fills, so a chatty program never stalls; the last
//   lines are kept for the exit event. If we end first, the pipe is handed to a small drainer of its
//   own, so the program is not killed by a broken pipe when it next writes.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The shell's results: above 32 is success, 32 or less an error code.
namespace ShellResult {
constexpr uint16_t OutOfResources = 0; // fork, pipe or memory failed; argument list too long
constexpr uint16_t FileNotFound = 2;   // empty program text, no such file, bare name not on PATH
constexpr uint16_t PathNotFound = 3;   // a directory part or the working directory does not exist
constexpr uint16_t AccessDenied = 5;   // a directory, a special file, no permission, not runnable
constexpr uint16_t NoAssociation = 31; // a document, and no xdg-open on PATH
constexpr uint16_t Started = 33;       // every successful start
constexpr bool Succeeded(uint16_t result)
{
    return result > 32;
}
} // namespace ShellResult

// Starts `file` (a program, or a document to open) with `parameters` in `directory`. See above.
uint16_t ShellExecute(const QString &file, const QString &parameters, const QString &directory,
                      int showCommand);

// The folders in which a bare program name is looked up: the process's PATH, ":"-separated.
QString ProgramSearchPath();
// The first executable regular file called `name` (a bare name) in the folders of `searchPath`, in
// their order, as a full path; empty when there is none. Empty and relative folders are skipped, as
// for a start: they would mean the current directory.
QString FindOnPath(const QString &name, const QString &searchPath = ProgramSearchPath());
// True for a regular file (a link to one counts) that we may execute.
bool IsExecutableFile(const QString &path);

// How a started program ended.
struct TProgramExit {
    bool signalled = false; // ended by a signal, not by exiting
    int status = 0;         // its exit status, or the number of the signal that ended it
    // The last lines (at most about 10 lines and 2 KB) that it wrote on its standard output and error,
    // one text per line, control characters made visible (VisibleText).
    QStringList lastOutput;
    bool Succeeded() const { return !signalled && status == 0; }
};
using TProgramExitEvent = std::function<void(const TProgramExit &)>;

// What a start did: the shell's result and, when it failed, the reason in plain words.
struct TShellStart {
    uint16_t result = 0;
    QString reason;
};

// ShellExecute, and told of the program's end: with `onExit` set, the program's standard output and
// error go through the drained pipe and `onExit` runs from the event loop once the program has ended
// (not at all when the start failed). Without it the program writes where we write.
TShellStart ShellStart(const QString &file, const QString &parameters, const QString &directory,
                       TProgramExitEvent onExit = {});

// How many started programs have not been reaped yet (or still hold their output pipe open).
int WatchedProgramCount();

// An outside text (a program's output, a file name) fit to be shown: control and formatting characters
// (terminal escapes, bidirectional overrides, line breaks) are written as \xHH or \uHHHH, tabs as blanks.
QString VisibleText(const QString &text);

// Splits a parameter text into arguments by the Windows command-line convention (the MS C runtime's):
// - blanks and tabs outside double quotes separate arguments; other characters, newlines too, do not;
// - a double quote toggles quoting and is dropped;
// - 2n backslashes followed by a double quote give n backslashes, and the quote toggles quoting;
//   2n+1 backslashes followed by a double quote give n backslashes and a literal double quote;
// - backslashes not followed by a double quote are literal;
// - inside quotes, two double quotes in a row give one literal double quote and quoting goes on
//   (the rule of the current Microsoft C runtime).
// An empty or blank text gives no arguments; "" gives one empty argument.
QStringList SplitCommandLine(const QString &parameters);

// The inverse for one argument: the item itself unless it is empty or holds a blank, a tab or a double
// quote; otherwise the item in double quotes, with its quotes and the backslashes before them escaped,
// so that SplitCommandLine gives it back as exactly one argument.
QString QuoteArgument(const QString &item);

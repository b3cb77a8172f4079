#pragma once
// Livrix takes one folder or car file to start in; it answers --help and --version without opening a
// window.
#include "Startup.h"

#include <optional>

// Handles the arguments before any window system is touched. Returns the exit code when the program
// is to end at once (0 after printing the help or the version, 2 after a one-line error on standard
// error); nothing when it should start, with `start` set from the folder or file it was given.
std::optional<int> AnswerCommandLine(int argc, char *argv[], StartPlace &start);

// Reports a start that cannot go on (a reason as FindStartPlace words it) as one line on standard
// error. Returns the exit code, 2.
int RefuseStart(const QString &reason);

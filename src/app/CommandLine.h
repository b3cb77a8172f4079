#pragma once
// Livrix takes no arguments; it answers --help and --version without opening a window.
#include <optional>

// Handles the arguments before any window system is touched. Returns the exit code when there were
// arguments (0 after printing the help or the version, 2 after a one-line error on standard error);
// nothing when there were none and the program should start.
std::optional<int> AnswerCommandLine(int argc, char *argv[]);

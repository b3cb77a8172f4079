#pragma once
// The one way Livrix starts a program: the converter, the Convert-All batch programs, the bitmap editor.

#include "start/ShellApi.h"

#include <QString>
#include <cstdint>
#include <functional>

// What is done when a started program ends.
enum class ExitReport {
    // A converter or batch program: an exit status other than 0, or an end by a signal, is shown in
    // the error box with the last lines the program wrote.
    ShowFailure,
    // The user's own program (the bitmap editor): its end is nobody's business but the user's. It
    // is started to be worked with: a DOS editor gets a visible DOSBox window.
    Ignore,
};

// How a started converter or batch program ended.
struct ProgramEnd {
    bool succeeded = true;
    QString failure; // the error box's text when it did not succeed
};
using ProgramEnded = std::function<void(const ProgramEnd &)>;

// Starts programFile with the parameter text in workingDirectory (Livrix's current directory when
// empty) and returns at once with the shell's result: above 32 when started, else its error code.
// A program that cannot be started is reported in the error box before this returns, whatever
// `report` says; how its end is reported later, `report` says. `refusal` is the caller's say once the
// program file is known by its kind (a converter's names that a DOS converter cannot be handed): its
// reason refuses the start in the error box.
uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ExitReport report = ExitReport::ShowFailure,
                    const TStartRefusal &refusal = {});

// The same for a caller that waits for the program: `ended` is told how it ended, in place of the
// error box, and shows a failure itself (ShowProgramFailure) when and where it fits.
uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand, ProgramEnded ended, const TStartRefusal &refusal = {});

// How long a converter or batch program runs before the user is asked whether to stop it: one that
// waits for a key nobody can press, or hangs, would otherwise run unseen for ever.
constexpr int StillRunningAfterMs = 5000;

// A converter or batch program that still runs StillRunningAfterMs after its start gets a box with
// its output so far and the buttons Stop and Wait. A start of the same program with the same
// parameters in the same folder while it runs starts nothing: a caller that waits for it (`ended`)
// is told of the running one's end, and any other start brings up its box at once once it has run
// StillRunningAfterMs or its box has been answered (earlier, the box comes in its time).

// Brings up the box of the running program started so, as a second start does; false when none runs.
bool AskAboutRunningProgram(const QString &programFile, const QString &parameters,
                            const QString &workingDirectory);

// Shows the failure of a started program in the application's standard error box.
void ShowProgramFailure(const ProgramEnd &end);

#include "Launcher.h"

#include "ShellApi.h"

uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand)
{
    // The old call also passed the main window as the shell's parent window; a started program here
    // has no parent window, so there is nothing to pass. The texts go whole: no 80-character buffers.
    return ShellExecute(programFile, parameters, workingDirectory, showCommand);
}

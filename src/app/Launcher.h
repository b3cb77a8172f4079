#pragma once
// The one way Livrix starts a program: the converter, the Convert-All batch programs, the bitmap editor.

#include <QString>
#include <cstdint>

// Starts programFile with the parameter text in workingDirectory (Livrix's current directory when
// empty) and returns at once with the shell's result: above 32 when started, else its error code.
// Livrix neither waits for the program nor learns when it ends.
uint16_t RunProgram(const QString &programFile, const QString &parameters, const QString &workingDirectory,
                    int16_t showCommand);

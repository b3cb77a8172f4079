#pragma once
// A small resident DOS program that a headless start runs before the program itself, so that what the
// program writes on its standard output reaches the file on the scratch drive as it is written, not
// only when the program ends. DOSBox 0.74 writes a redirected output file through a buffer of its
// own and empties it only when it is full, at a seek, or when the file is closed: a question asked
// without a line end ("Overwrite (Y/N)?") stayed unseen for as long as the program waited for its
// answer.
//
// It hooks DOS's function interrupt (21h). After each call that writes to standard output (functions
// 02h, 06h unless it reads, 09h, and 40h on handle 1) it seeks handle 1 by nothing (function 4201h),
// which makes DOSBox write its buffer out; the caller gets back the call's own registers and carry.
// Every other call goes straight through. Loaded again into the same DOSBox (one kept for many jobs),
// it finds itself in place and stays out, so that every job sees the same memory. It keeps 352 bytes.

#include <QByteArray>
#include <QString>

namespace LiveOutput {

// Its file name on the scratch drive.
QString FileName();

// The program, a .COM memory image.
QByteArray Program();

} // namespace LiveOutput

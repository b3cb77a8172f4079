#pragma once
// The palette check on the way from bitmap to car file. A car file's pixels index the game's fixed
// palette; an editor that saves the painter's bitmap in true colour, or re-orders or changes its
// palette, gives the car other colours than the bitmap shows, and the converter says nothing.
//
// Before a bitmap is converted into a car file that exists, the converter writes that car file as a
// temporary bitmap, whose palette is the car's (kept for the run while the car file is unchanged).
// A bitmap of 8 bits a pixel whose pixels use only entries holding the car's colours goes on
// unasked; for any other the box says what is wrong and offers to convert a copy laid out in the
// car's palette (a temporary file of Livrix's own beside it, deleted after the conversion), the
// bitmap as it is, or nothing. The user's bitmap is never written. A bitmap that cannot be read goes
// on as it is: the converter reports on it for itself.

#include "start/ShellApi.h"

#include <QString>

namespace PaletteGuard {

// The temporary bitmaps in the car directory, DOS names both, so that a DOS converter finds them:
// the car file as the converter writes it, and the copy laid out in the car's palette.
extern const QString CarPaletteBitmap;
extern const QString CopyBitmap;

// Whether the check is on: the settings file's "PaletteCheck" under "Main", which only a user
// writes; on unless it reads as 0.
bool Enabled();

// Convert Image from a bitmap: `bitmap` into the car file `car`, both bare names in `directory`
// (a full path ending in "/"); `overwrite` replaces an existing car file.
void ConvertImage(const QString &directory, const QString &bitmap, const QString &car, bool overwrite);

// Convert All from bitmaps: checks every car of `directory` that has both its bitmap and its car
// file, then starts the batch program `program` with `parameters` as the user chooses; `refusal`
// is the batch program's own check once its kind is known.
void ConvertAll(const QString &directory, const QString &program, const QString &parameters,
                const TStartRefusal &refusal);

} // namespace PaletteGuard

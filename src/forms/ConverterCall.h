#pragma once
// How Livrix calls the converter and the Convert-All batch programs: the switches that Convert Image
// and View Image hand the converter, the parameters that Convert All hands a batch program, and the
// check that keeps a DOS converter from being handed a name DOS cannot hold. The one place where a
// painter's own converter can read what it is given.
//
// The converter's switches: "-jNAME" the car (JAM) file, "-bNAME" the bitmap, the source first and
// the destination second, and " -y" to replace an existing destination. A name that holds a blank, a
// tab or a double quote is quoted as one item of the parameter text.

#include "start/ShellApi.h"

#include <QString>
#include <QStringList>

struct TConverterCall {
    // The parameter text handed to the converter, whole: a cut would name another file.
    QString parameters;
    // The file names in its switches, as the converter receives them.
    QStringList fileNames;

    // Refuses a DOS converter a file name that is no DOS name: DOSBox would shorten such a name
    // without a word (WILLIAMS12.bmp to WILLIAMS.BMP), and the converter would write another file,
    // perhaps another car's; and a name that the current directory holds in two letter cases
    // (A.JAM and a.jam), of which DOS reaches one. Any other program takes these names as they are.
    TStartRefusal DosNameCheck() const;
};

namespace ConverterCall {
// Convert Image: the selected car file into the bitmap `destination` (JAM mode), or the selected
// bitmap into the car file `destination` (BMP mode); `overwrite` replaces an existing destination.
TConverterCall CarToBitmap(const QString &source, const QString &destination, bool overwrite);
TConverterCall BitmapToCar(const QString &source, const QString &destination, bool overwrite);
// View Image of a car file: into the temporary bitmap, always replaced (the viewer deletes it).
TConverterCall ForViewing(const QString &source, const QString &temporaryBitmap);
// The palette check before a bitmap is converted into an existing car file: the car file into the
// temporary bitmap whose palette is the car's, always replaced (Livrix reads and deletes it).
TConverterCall ForCarPalette(const QString &car, const QString &temporaryBitmap);

// Convert All: what the batch program is handed, the car directory (with its "/") and the
// converter's directory (with its "/", or empty), as two items: "CARS/ CONVERTER/". No converter's
// directory means no second item: the text ends in the blank.
QString BatchParameters(const QString &carDirectory, const QString &converterDirectory);
// The batch program `name` that Convert All starts from the converter's directory, found there as
// the rest of Livrix finds a name: as spelled, else the one file named like it in another letter
// case (DOS names it LX_JB.COM). Without a converter's directory it is the bare name, looked up in
// PATH. When the directory holds none (or two), raises EInOutError saying that it is the batch
// program Convert All needs, where it was looked for, and that `settingKey` of the settings file's
// section [Extensions], at `settingsFile`, names it.
QString BatchProgramFile(const QString &converterDirectory, const QString &name, const QString &settingKey,
                         const QString &settingsFile);
// The length that Convert All holds against the restriction limit: the command line the batch
// program builds for the converter, as a text of at most 255 characters.
QString BatchEstimate(const QString &carDirectory, const QString &converterDirectory);
// Refuses a DOS batch program a car directory that holds one of the car files `carFiles` (or its
// bitmap) in two letter cases: DOS sees one name, and the program would convert one and perhaps
// replace the other. Any other program tells them apart itself.
TStartRefusal BatchTwinCheck(const QString &carDirectory, const QStringList &carFiles);
} // namespace ConverterCall

/*
 * Builds the parameter texts for the converter and the batch programs, and the checks that can
 * veto their start. The single-file calls go through Call, which keeps the two plain names beside
 * the finished text, so DosNameCheck judges the names without taking the text apart again. Both
 * checks are closures: they are made before the program's format is known, get it when invoked,
 * and answer with an empty string when they have no objection.
 */
#include "ConverterCall.h"

#include "Names.h"
#include "base/SysUtils.h"
#include "base/VisibleText.h"
#include "files/FileIdentity.h"
#include "start/dos/DosStart.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The blank belongs to the switch because Call appends this text straight after the destination.
QString OverwriteSwitch(bool overwrite)
{
    return overwrite ? QStringLiteral(" -y") : QString();
}

TConverterCall Call(const QString &sourceSwitch, const QString &source, const QString &destinationSwitch,
                    const QString &destination, const QString &overwrite)
{
    // CarToBitmap of A.JAM to A.bmp with overwrite gives "-jA.JAM -bA.bmp -y". Only the name
    // passes through ParameterItem, so the switch letters stay in front of any quoting.
    return TConverterCall{sourceSwitch + Names::ParameterItem(source) + QLatin1Char(' ') + destinationSwitch +
                              Names::ParameterItem(destination) + overwrite,
                          {source, destination}};
}

// The first name of the call that DOS cannot hold; empty when there is none.
QString LongName(const QStringList &names)
{
    // An empty name is skipped, since returning it would read as "no long name".
    for (const QString &name : names)
        if (!name.isEmpty() && !DosStart::IsShortPath(name))
            return name;
    return QString();
}

// The entries of the current directory that one of `names` has in several letter cases, or none.
QStringList TwinsOf(const QStringList &names)
{
    for (const QString &name : names) {
        // The current directory is read when the check runs, not when the call was built. The
        // first name with twins ends the search.
        QStringList twins = DosStart::LetterCaseTwins(QDir::currentPath(), name);
        if (!twins.isEmpty())
            return twins;
    }
    return QStringList();
}

} // namespace

TStartRefusal TConverterCall::DosNameCheck() const
{
    // The closure holds its own copy of the names, so it may outlive the call object.
    return [names = fileNames](TProgramFormat format) {
        if (!IsDosFormat(format))
            return QString();
        // Twins are looked for before long names, so a call with both troubles is refused for the
        // twins.
        const QStringList twins = TwinsOf(names);
        if (!twins.isEmpty())
            return DosStart::LetterCaseTwinsRefusal(twins);
        const QString name = LongName(names);
        if (name.isEmpty())
            return QString();
        return QStringLiteral(
                   "it is a DOS program, and the file name \"%1\" is not a DOS name (%2): DOSBox would "
                   "shorten it without a word, perhaps to the name of another car's file")
            .arg(VisibleText(name), DosStart::ShortNameRule());
    };
}

TStartRefusal ConverterCall::BatchTwinCheck(const QString &carDirectory, const QStringList &carFiles)
{
    return [carDirectory, carFiles](TProgramFormat format) {
        if (!IsDosFormat(format))
            return QString();
        // Both sides of each conversion are looked up, whichever way the batch runs: FERRARI.JAM
        // adds itself and FERRARI.BMP.
        QStringList names;
        for (const QString &car : carFiles)
            names << car << Names::ReplaceExtension(car, QStringLiteral(".BMP"));
        const QStringList twins = DosStart::LetterCaseTwinsOfAny(carDirectory, names);
        return twins.isEmpty() ? QString() : DosStart::LetterCaseTwinsRefusal(twins);
    };
}

namespace ConverterCall {

TConverterCall CarToBitmap(const QString &source, const QString &destination, bool overwrite)
{
    return Call(QStringLiteral("-j"), source, QStringLiteral("-b"), destination, OverwriteSwitch(overwrite));
}

TConverterCall BitmapToCar(const QString &source, const QString &destination, bool overwrite)
{
    return Call(QStringLiteral("-b"), source, QStringLiteral("-j"), destination, OverwriteSwitch(overwrite));
}

TConverterCall ForViewing(const QString &source, const QString &temporaryBitmap)
{
    return Call(QStringLiteral("-j"), source, QStringLiteral("-b"), temporaryBitmap, OverwriteSwitch(true));
}

TConverterCall ForCarPalette(const QString &car, const QString &temporaryBitmap)
{
    return Call(QStringLiteral("-j"), car, QStringLiteral("-b"), temporaryBitmap, OverwriteSwitch(true));
}

QString BatchParameters(const QString &carDirectory, const QString &converterDirectory)
{
    return Names::ParameterItem(carDirectory) + QLatin1Char(' ') + Names::ParameterItem(converterDirectory);
}

QString BatchProgramFile(const QString &converterDirectory, const QString &name, const QString &settingKey,
                         const QString &settingsFile)
{
    if (converterDirectory.isEmpty())
        return name;
    // The two parts are joined as they are, so the directory must end in its slash. The predicate
    // keeps a directory of that name from being taken for the program.
    QString meant =
        EntryMeant(converterDirectory + name, [](const QString &entry) { return QFileInfo(entry).isFile(); });
    if (!meant.isEmpty())
        return meant;
    // The count only words the message: above one means several spellings, anything else is told
    // as no file.
    const qsizetype twins = EntriesNamedLike(converterDirectory, name).size();
    const QString found = twins > 1 ? QStringLiteral("holds %1 files of that name in different letter case, "
                                                     "and Livrix cannot tell which one is meant")
                                          .arg(twins)
                                    : QStringLiteral("holds no file of that name in any letter case");
    throw EInOutError(QStringLiteral("Convert All needs its batch program \"%1\" in the converter's folder, "
                                     "which %2: %3. The setting %4 in section [Extensions] of %5 names it")
                          .arg(VisibleText(name), found, VisibleText(converterDirectory), settingKey,
                               VisibleText(settingsFile)));
}

QString BatchEstimate(const QString &carDirectory, const QString &converterDirectory)
{
    // Only the length matters to the caller. "CARS/" and "CONVERTER/" give 5 + 1 + 5 + 1 + 3 + 10
    // = 25 characters; the car directory counts twice.
    return ShortString(carDirectory + " " + carDirectory + " " + " -y" + converterDirectory);
}

} // namespace ConverterCall

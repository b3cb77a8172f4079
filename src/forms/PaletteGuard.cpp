#include "PaletteGuard.h"

#include "Application.h"
#include "BitmapFiles.h"
#include "BmpFile.h"
#include "ConverterCall.h"
#include "Launcher.h"
#include "Main.h"
#include "Names.h"
#include "PaletteFit.h"
#include "TestSeam.h"
#include "Unit1.h"
#include "Unit7.h"
#include "base/SysUtils.h"
#include "base/VisibleText.h"
#include "files/FileIdentity.h"
#include "settings/IniFiles.h"

#include <QFile>

#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace PaletteGuard {

const QString CarPaletteBitmap = QStringLiteral("lx_pal.bmp");
const QString CopyBitmap = QStringLiteral("lx_copy.bmp");

namespace {

using imagefiles::Colour;
using imagefiles::FittedBitmap;
using imagefiles::PaletteFit;
using imagefiles::PaletteMisfit;

constexpr int16_t SW_SHOW = 5;
// Changed pixels stand out in magenta, a colour that car pictures hardly use.
constexpr uint32_t MarkColour = 0xFFFF00FFu;

std::string Native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

bool IsRegularFile(const QString &path)
{
    return imagefiles::StampOf(Native(path)).has_value();
}

// The file that a name in the car directory means: itself, or the one entry that differs from it in
// letter case only, as the converter resolves it; empty when there is none.
QString FileMeant(const QString &directory, const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return EntryMeant(directory + name, IsRegularFile);
}

// ---------------------------------------------------------------------------------------------
// The car's palette

struct CarPalette {
    bool known = false;
    std::vector<Colour> colours;
    QString failure;         // why it is not known, in the converter's own words where it spoke
    bool notStarted = false; // the converter could not be started: the launcher has said why
};
using PaletteReady = std::function<void(const CarPalette &)>;

struct KeptPalette {
    imagefiles::FileStamp stamp;
    std::vector<Colour> colours;
};
// Car file (full path) -> its palette, as long as the file keeps the stamp it had.
std::map<QString, KeptPalette> kept;

struct Fetch {
    QString directory;
    QString car; // the car file's name as it is on disk
    PaletteReady ready;
};
// One conversion into the car's palette bitmap at a time: they share its name.
std::deque<Fetch> waiting;
bool fetching = false;

std::optional<std::vector<Colour>> KeptFor(const QString &carPath)
{
    const auto found = kept.find(carPath);
    const std::optional<imagefiles::FileStamp> stamp = imagefiles::StampOf(Native(carPath));
    if (found == kept.end() || !stamp || !(found->second.stamp == *stamp))
        return std::nullopt;
    return found->second.colours;
}

// The palette of the bitmap the converter wrote, which then goes.
CarPalette ReadWrittenPalette(const QString &bitmap, const QString &carPath,
                              const std::optional<imagefiles::FileStamp> &stamp)
{
    const QString written = TemporaryBitmap::WrittenAs(bitmap);
    CarPalette palette;
    try {
        const imagefiles::SystemMemory bytes =
            imagefiles::ReadWholeFile(Native(written), imagefiles::MaxBmpFileBytes());
        palette.colours = imagefiles::PaletteOfBitmap(bytes.View(), Names::FilePart(written).toStdString());
        palette.known = true;
    } catch (const imagefiles::ImageFileError &error) {
        palette.failure = QString::fromStdString(error.what());
    }
    TemporaryBitmap::DeleteIfOwn(written);
    if (palette.known && stamp)
        kept[carPath] = KeptPalette{*stamp, palette.colours};
    return palette;
}

void FetchNext();

void Finish(const Fetch &fetch, const CarPalette &palette)
{
    fetching = false;
    FetchNext();
    fetch.ready(palette);
}

void FetchNext()
{
    if (fetching || waiting.empty())
        return;
    const Fetch fetch = waiting.front();
    waiting.pop_front();
    const QString carPath = fetch.directory + fetch.car;
    if (const auto colours = KeptFor(carPath)) {
        Finish(fetch, CarPalette{true, *colours, QString(), false});
        return;
    }
    const QString bitmap = fetch.directory + CarPaletteBitmap;
    const QString taken = TemporaryBitmap::ForeignEntry(bitmap);
    if (!taken.isEmpty()) {
        Finish(fetch,
               CarPalette{false,
                          {},
                          QStringLiteral("the name of the car's palette bitmap is taken by \"%1\", which "
                                         "Livrix did not write in this run. Rename or remove it.")
                              .arg(VisibleText(taken)),
                          false});
        return;
    }
    fetching = true;
    const std::optional<imagefiles::FileStamp> stamp = imagefiles::StampOf(Native(carPath));
    const TConverterCall call = ConverterCall::ForCarPalette(fetch.car, CarPaletteBitmap);
    const int conversion = TemporaryBitmap::ConversionStarted(bitmap);
    const uint16_t started = RunProgram(
        ConverterPath, call.parameters, fetch.directory, SW_SHOW,
        [fetch, bitmap, carPath, stamp, conversion](const ProgramEnd &end) {
            TemporaryBitmap::ConversionEnded(conversion, bitmap, end.succeeded);
            if (!end.succeeded) {
                Finish(fetch, CarPalette{false, {}, end.failure, false});
                return;
            }
            Finish(fetch, ReadWrittenPalette(bitmap, carPath, stamp));
        },
        call.DosNameCheck());
    if (!ShellResult::Succeeded(started)) {
        TemporaryBitmap::ConversionEnded(conversion, bitmap, false);
        Finish(fetch, CarPalette{false, {}, QString(), true});
    }
}

// Tells `ready` the palette of the car file `car` (its name on disk) in `directory`, at once when it
// is kept, else once the converter has written it.
void FetchCarPalette(const QString &directory, const QString &car, PaletteReady ready)
{
    if (const auto colours = KeptFor(directory + car)) {
        ready(CarPalette{true, *colours, QString(), false});
        return;
    }
    waiting.push_back(Fetch{directory, car, std::move(ready)});
    FetchNext();
}

// ---------------------------------------------------------------------------------------------
// The words of the box

QString Counted(uint64_t count, const QString &singular, const QString &plural)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular : plural);
}

QString Misfit(const PaletteFit &fit, const QString &bitmap)
{
    switch (fit.misfit) {
    case PaletteMisfit::NotEightBit:
        return QStringLiteral("%1 is a %2-bit bitmap, and the car takes 8 bits a pixel in its own palette.")
            .arg(bitmap)
            .arg(fit.bitsPerPixel);
    case PaletteMisfit::EntriesDiffer:
        return QStringLiteral("The palette of %1 differs from the car's in %2 that its pixels use.")
            .arg(bitmap, Counted(fit.differingEntries, QStringLiteral("entry"), QStringLiteral("entries")));
    case PaletteMisfit::ColoursMissing:
        return QStringLiteral("%1 uses %2 that the car's palette lacks, in %3.")
            .arg(bitmap, Counted(fit.changedColours, QStringLiteral("colour"), QStringLiteral("colours")),
                 Counted(fit.changedPixels, QStringLiteral("pixel"), QStringLiteral("pixels")));
    case PaletteMisfit::None:
        break;
    }
    return QString();
}

QString Change(const PaletteFit &fit)
{
    if (fit.changedPixels == 0)
        return QStringLiteral("In a copy laid out in the car's palette nothing changes on screen.");
    return QStringLiteral("In a copy laid out in the car's palette %1 of %2 change, at most by %3 "
                          "(CIE76 colour distance; below 2.3 the eye hardly tells).")
        .arg(Counted(fit.changedPixels, QStringLiteral("pixel"), QStringLiteral("pixels")),
             Counted(fit.changedColours, QStringLiteral("colour"), QStringLiteral("colours")))
        .arg(fit.largestChange, 0, 'f', 1);
}

QString CannotCheck(const QString &car, const CarPalette &palette)
{
    return QStringLiteral("the converter did not give the palette of the car file %1: %2")
        .arg(car, palette.failure.trimmed());
}

// Why no copy can be converted without touching a file of the user's; empty when one can.
QString CopyRefusal(const QString &directory)
{
    const QString taken = TemporaryBitmap::ForeignEntry(directory + CopyBitmap);
    if (taken.isEmpty())
        return QString();
    return QStringLiteral("No copy can be converted: its name %1 is taken by \"%2\", which Livrix did not "
                          "write in this run.")
        .arg(CopyBitmap, VisibleText(taken));
}

// ---------------------------------------------------------------------------------------------
// The conversions

void StartConversion(const QString &directory, const QString &source, const QString &car, bool overwrite,
                     ProgramEnded ended = ShowProgramFailure)
{
    const TConverterCall call = ConverterCall::BitmapToCar(source, car, overwrite);
    ConverterParams = call.parameters;
    RunProgram(ConverterPath, ConverterParams, directory, SW_SHOW, std::move(ended), call.DosNameCheck());
}

// Writes the copy under its temporary name as a file of Livrix's own, held until it is deleted.
QString WriteCopy(const QString &directory, const imagefiles::Picture &copy)
{
    QString path = directory + CopyBitmap;
    // A copy that an earlier conversion left (the program ended meanwhile) is ours to replace.
    TemporaryBitmap::DeleteIfOwn(TemporaryBitmap::WrittenAs(path));
    const int writing = TemporaryBitmap::ConversionStarted(path);
    try {
        imagefiles::NewFile file(Native(path));
        imagefiles::WriteBmp(copy, file);
        file.Commit();
    } catch (const imagefiles::ImageFileError &error) {
        TemporaryBitmap::ConversionEnded(writing, path, false);
        throw EInOutError(QStringLiteral("Cannot write the copy in the car's palette: %1")
                              .arg(QString::fromStdString(error.what())));
    }
    TemporaryBitmap::ConversionEnded(writing, path, true);
    return path;
}

// Converts the copy into the car file; the copy goes once the converter has ended, and `then` runs.
void ConvertCopy(const QString &directory, const imagefiles::Picture &copy, const QString &car,
                 bool overwrite, const std::function<void()> &then = {})
{
    const QString path = WriteCopy(directory, copy);
    auto removeCopy = [path] { TemporaryBitmap::DeleteIfOwn(TemporaryBitmap::WrittenAs(path)); };
    const TConverterCall call = ConverterCall::BitmapToCar(CopyBitmap, car, overwrite);
    ConverterParams = call.parameters;
    const uint16_t started = RunProgram(
        ConverterPath, ConverterParams, directory, SW_SHOW,
        [removeCopy, then](const ProgramEnd &end) {
            removeCopy();
            ShowProgramFailure(end);
            if (end.succeeded && then)
                then();
        },
        call.DosNameCheck());
    if (!ShellResult::Succeeded(started))
        removeCopy();
}

// The copy with its changed pixels marked, when the bitmap it was made of can still be read as it was.
TPicture MarkedCopy(const FittedBitmap &fitted, const QString &bitmap)
{
    try {
        const imagefiles::SystemMemory bytes =
            imagefiles::ReadWholeFile(Native(bitmap), imagefiles::MaxBmpFileBytes());
        const imagefiles::Picture &copy = fitted.copy;
        return TPicture::FromPixels(
            int(copy.width), int(copy.height),
            imagefiles::MarkedPixels(fitted, bytes.View(), std::string(), MarkColour));
    } catch (const imagefiles::ImageFileError &) {
        return TPicture();
    }
}

// Shows the box; with `fitted`, the copy made of the bitmap at `bitmap` to look at.
int Ask(const QString &text, const QStringList &list, const FittedBitmap *fitted = nullptr,
        const QString &bitmap = QString(), bool copyOffered = false)
{
    TPicture copy;
    TPicture marked;
    if (fitted) {
        const imagefiles::Picture &picture = fitted->copy;
        copy = TPicture::FromPixels(int(picture.width), int(picture.height), imagefiles::CopyPixels(*fitted));
        if (fitted->fit.changedPixels > 0)
            marked = MarkedCopy(*fitted, bitmap);
    }
    PaletteDlg->Prepare(text, list, copy, marked, copyOffered);
    return PaletteDlg->ShowModal();
}

// Whether Livrix can read the file at `path` as a bitmap at all.
bool ReadableBitmap(const QString &path)
{
    try {
        imagefiles::BitmapFile(Native(path)).Layout(std::string());
        return true;
    } catch (const imagefiles::ImageFileError &) {
        return false;
    }
}

// The bitmap at `path` judged against the car's palette; none when its pixels show damage, which
// the converter then reports itself.
std::optional<FittedBitmap> FitToCar(const QString &path, const CarPalette &palette)
{
    try {
        const imagefiles::PaletteFitter fitter(palette.colours);
        return fitter.FitFile(Native(path), std::string());
    } catch (const imagefiles::ImageFileError &) {
        return std::nullopt;
    }
}

struct ImageConversion {
    QString directory;
    QString bitmap;
    QString car;     // as the destination names it
    QString carFile; // the file it means, as it is named on disk
    bool overwrite = false;
};

void DecideImage(const ImageConversion &job, const CarPalette &palette)
{
    if (palette.notStarted)
        return;
    if (!palette.known) {
        const QString text =
            QStringLiteral("Livrix cannot check the colours of %1 against the car's palette: %2")
                .arg(job.bitmap, CannotCheck(job.carFile, palette));
        if (Ask(text, {}) == mrNo)
            StartConversion(job.directory, job.bitmap, job.car, job.overwrite);
        return;
    }
    const QString path = job.directory + job.bitmap;
    const std::optional<FittedBitmap> fitted = FitToCar(path, palette);
    if (!fitted || fitted->fit.Fits()) {
        StartConversion(job.directory, job.bitmap, job.car, job.overwrite);
        return;
    }
    const QString refusal = CopyRefusal(job.directory);
    QString text = Misfit(fitted->fit, job.bitmap) + QLatin1Char(' ') + Change(fitted->fit);
    if (!refusal.isEmpty())
        text += QLatin1Char(' ') + refusal;
    const int choice = Ask(text, {}, &*fitted, path, refusal.isEmpty());
    if (choice == mrNo)
        StartConversion(job.directory, job.bitmap, job.car, job.overwrite);
    else if (choice == mrYes && refusal.isEmpty())
        ConvertCopy(job.directory, fitted->copy, job.car, job.overwrite);
}

// ---------------------------------------------------------------------------------------------
// Convert All

struct CarCheck {
    QString bitmap; // names on disk
    QString car;
    QString path; // the bitmap's full path
    CarPalette palette;
    std::optional<FittedBitmap> fitted;
};

struct AllConversion {
    QString directory;
    QString program;
    QString parameters;
    TStartRefusal refusal;
    std::vector<CarCheck> cars;
    size_t outstanding = 0;
};

void RunBatch(const AllConversion &all, ProgramEnded ended = ShowProgramFailure)
{
    RunProgram(all.program, all.parameters, QString(), SW_SHOW, std::move(ended), all.refusal);
}

// The copies, one after the other under the one temporary name, each into its car file.
void ConvertCopiesInTurn(const QString &directory, const std::shared_ptr<std::vector<CarCheck>> &copies)
{
    if (copies->empty())
        return;
    const CarCheck next = std::move(copies->front());
    copies->erase(copies->begin());
    ConvertCopy(directory, next.fitted->copy, next.car, true,
                [directory, copies] { ConvertCopiesInTurn(directory, copies); });
}

void DecideAll(const std::shared_ptr<AllConversion> &all)
{
    QStringList lines;
    auto copies = std::make_shared<std::vector<CarCheck>>();
    for (CarCheck &check : all->cars) {
        if (check.palette.notStarted)
            return;
        if (!check.palette.known) {
            lines << QStringLiteral("%1: cannot be checked: %2")
                         .arg(check.bitmap, CannotCheck(check.car, check.palette));
            continue;
        }
        check.fitted = FitToCar(check.path, check.palette);
        if (!check.fitted || check.fitted->fit.Fits())
            continue;
        lines << QStringLiteral("%1: %2 %3")
                     .arg(check.bitmap, Misfit(check.fitted->fit, check.bitmap), Change(check.fitted->fit));
        copies->push_back(std::move(check));
    }
    if (lines.isEmpty()) {
        RunBatch(*all);
        return;
    }
    QString refusal = CopyRefusal(all->directory);
    if (copies->empty())
        refusal = QStringLiteral("No copy can be made of a bitmap that cannot be checked.");
    QString text =
        QStringLiteral("%1 of this folder do not keep to the palettes of their cars (below). ")
            .arg(Counted(uint64_t(lines.size()), QStringLiteral("bitmap"), QStringLiteral("bitmaps")));
    text += refusal.isEmpty() ? QStringLiteral("Convert Copy converts all bitmaps as they are, then each of "
                                               "these again from a copy laid out in its car's palette.")
                              : refusal;
    const int choice = Ask(text, lines, nullptr, QString(), refusal.isEmpty());
    if (choice == mrNo) {
        RunBatch(*all);
    } else if (choice == mrYes && refusal.isEmpty()) {
        const QString directory = all->directory;
        RunBatch(*all, [directory, copies](const ProgramEnd &end) {
            ShowProgramFailure(end);
            if (end.succeeded)
                ConvertCopiesInTurn(directory, copies);
        });
    }
}

std::vector<CarCheck> CarsToCheck(const QString &directory)
{
    std::vector<CarCheck> cars;
    for (const QString &carName : CarFileNames()) {
        const QString base = carName.left(carName.size() - 4);
        const QString bitmap = FileMeant(directory, base + QStringLiteral(".BMP"));
        const QString car = FileMeant(directory, carName);
        if (bitmap.isEmpty() || car.isEmpty())
            continue;
        if (ReadableBitmap(bitmap))
            cars.push_back(CarCheck{Names::FilePart(bitmap), Names::FilePart(car), bitmap, {}, {}});
    }
    return cars;
}

} // namespace

bool Enabled()
{
    const TIniFile ini(SettingsFileName);
    return ini.ReadBool("Main", "PaletteCheck", true);
}

void ConvertImage(const QString &directory, const QString &bitmap, const QString &car, bool overwrite)
{
    const QString carPath = FileMeant(directory, car);
    const ImageConversion job{directory, bitmap, car, Names::FilePart(carPath), overwrite};
    const bool checkable = !carPath.isEmpty() && ReadableBitmap(directory + bitmap);
    // No car file: nothing to compare with. A bitmap that cannot be read: the converter says why.
    if (!checkable) {
        StartConversion(directory, bitmap, car, overwrite);
        return;
    }
    FetchCarPalette(directory, Names::FilePart(carPath),
                    [job](const CarPalette &palette) { DecideImage(job, palette); });
}

void ConvertAll(const QString &directory, const QString &program, const QString &parameters,
                const TStartRefusal &refusal)
{
    auto all = std::make_shared<AllConversion>(
        AllConversion{directory, program, parameters, refusal, CarsToCheck(directory), 0});
    // One more than there are cars, so that palettes told at once do not decide before all are asked.
    all->outstanding = all->cars.size() + 1;
    auto told = [all] {
        if (--all->outstanding == 0)
            DecideAll(all);
    };
    for (size_t i = 0; i < all->cars.size(); ++i)
        FetchCarPalette(directory, all->cars[i].car, [all, i, told](const CarPalette &palette) {
            all->cars[i].palette = palette;
            told();
        });
    told();
}

} // namespace PaletteGuard

void TestSeam::ResetPaletteCheckValues()
{
    PaletteGuard::kept.clear();
    PaletteGuard::waiting.clear();
    PaletteGuard::fetching = false;
}

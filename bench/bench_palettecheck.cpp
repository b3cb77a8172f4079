// The palette check against the stand-in converter, on the same 4096 x 4096 bitmaps in the same run:
// the check of a bitmap against the car's palette and the copy laid out in it (read, judged, copy
// written, as Livrix does before a conversion), against varnex converting that bitmap into a car
// file (a whole process, from exec). Goal: the check and the copy take less time than the
// conversion they come before.
//
//   bench_palettecheck [Google Benchmark options]
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include "BitmapFiles.h"
#include "BmpFile.h"
#include "PaletteFit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Side = 4096;
constexpr int Block = 24; // the flat areas of a car picture

struct Sample {
    std::string name;
    QString bitmap;
    QImage image;
};

// The game's palette: 256 distinct colours.
std::vector<imagefiles::Colour> CarPalette()
{
    std::vector<imagefiles::Colour> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(
            {uint8_t((i * 151 + 29) & 0xFF), uint8_t((i * 97 + 11) & 0xFF), uint8_t((i * 53) & 0xFF)});
    return palette;
}

QRgb Rgb(const imagefiles::Colour &c)
{
    return qRgb(c.red, c.green, c.blue);
}

int EntryOfBlock(int x, int y)
{
    return ((x / Block) * 7 + (y / Block) * 13) % 256;
}

// Flat areas in the car's colours, saved by an editor in true colour.
QImage InCarColours()
{
    const std::vector<imagefiles::Colour> car = CarPalette();
    QImage image(Side, Side, QImage::Format_RGB888);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            image.setPixel(x, y, Rgb(car[size_t(EntryOfBlock(x, y))]));
    return image;
}

// The same areas with their edges smoothed, as an editor's soft brush or scaling leaves them: every
// edge pixel a blend of two car colours that the palette lacks.
QImage SmoothedEdges()
{
    const std::vector<imagefiles::Colour> car = CarPalette();
    QImage image(Side, Side, QImage::Format_RGB888);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const QRgb own = Rgb(car[size_t(EntryOfBlock(x, y))]);
            const int inBlock = x % Block;
            if (inBlock > 2 || x < Block) {
                image.setPixel(x, y, own);
                continue;
            }
            const QRgb left = Rgb(car[size_t(EntryOfBlock(x - Block, y))]);
            const int w = inBlock + 1; // 1..3 of 4
            image.setPixel(x, y,
                           qRgb((qRed(own) * w + qRed(left) * (4 - w)) / 4,
                                (qGreen(own) * w + qGreen(left) * (4 - w)) / 4,
                                (qBlue(own) * w + qBlue(left) * (4 - w)) / 4));
        }
    return image;
}

// 8 bits with the car's colours in another order, as an editor's "optimised" palette has them.
QImage ReorderedPalette()
{
    const std::vector<imagefiles::Colour> car = CarPalette();
    QImage image(Side, Side, QImage::Format_Indexed8);
    image.setColorCount(256);
    for (int i = 0; i < 256; ++i)
        image.setColor(i, Rgb(car[size_t(255 - i)]));
    for (int y = 0; y < Side; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < Side; ++x)
            line[x] = uchar(255 - EntryOfBlock(x, y));
    }
    return image;
}

// The worst case, no car picture: every pixel a colour of its own, all 2^24 of them.
QImage EveryColourOnce()
{
    QImage image(Side, Side, QImage::Format_RGB888);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            image.setPixel(x, y, qRgb(y >> 4, ((y & 15) << 4) | (x >> 8), x & 0xFF));
    return image;
}

bool RunProgram(const QString &program, const QStringList &arguments, const QString &directory)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void VarnexConversion(benchmark::State &state, const QString &directory, const QString &bitmap)
{
    const QString varnex = QStringLiteral(LIVRIX_TOOLS_DIR "/varnex");
    for (auto _ : state)
        if (!RunProgram(varnex, {"-b" + bitmap, "-jOUT.JAM", "-y"}, directory)) {
            state.SkipWithError("varnex failed");
            break;
        }
}

// What Livrix does between the car's palette being known and the conversion being started.
void CheckAndCopy(benchmark::State &state, const QString &directory, const QString &bitmap)
{
    const std::string path = (directory + "/" + bitmap).toStdString();
    const std::string copy = (directory + "/lx_copy.bmp").toStdString();
    const imagefiles::PaletteFitter fitter(CarPalette());
    for (auto _ : state) {
        const imagefiles::FittedBitmap fitted = fitter.FitFile(path, bitmap.toStdString());
        if (fitted.fit.Fits())
            continue;
        ::unlink(copy.c_str());
        imagefiles::NewFile file(copy);
        imagefiles::WriteBmp(fitted.copy, file);
        file.Commit();
        state.counters["changed pixels"] = double(fitted.fit.changedPixels);
        state.counters["changed colours"] = double(fitted.fit.changedColours);
    }
    ::unlink(copy.c_str());
}

std::string CheckName(const Sample &sample)
{
    return "check and copy/" + sample.name;
}
std::string VarnexName(const Sample &sample)
{
    return "varnex bmp->jam/" + sample.name;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir directory;
    std::vector<Sample> samples = {
        {"24-bit in the car's colours", "colours.bmp", InCarColours()},
        {"24-bit with smoothed edges", "smoothed.bmp", SmoothedEdges()},
        {"8-bit re-ordered palette", "reordered.bmp", ReorderedPalette()},
        {"24-bit every colour once (worst case)", "every.bmp", EveryColourOnce()},
    };
    const QString path = directory.path();
    for (Sample &sample : samples) {
        if (!sample.image.save(directory.filePath(sample.bitmap), "BMP")) {
            std::fprintf(stderr, "bench_palettecheck: cannot write the sample %s\n",
                         qPrintable(sample.bitmap));
            return 1;
        }
        sample.image = QImage();
        benchmark::RegisterBenchmark(CheckName(sample).c_str(), CheckAndCopy, path, sample.bitmap)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(VarnexName(sample).c_str(), VarnexConversion, path, sample.bitmap)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-40s %12s %12s %8s\n", "4096 x 4096 bitmap", "check ms", "varnex ms", "ratio");
    for (const Sample &sample : samples) {
        const double ours = reporter.Milliseconds(CheckName(sample));
        const double theirs = reporter.Milliseconds(VarnexName(sample));
        if (ours > 0 && theirs > 0)
            std::printf("%-40s %12.1f %12.1f %7.2fx %s\n", sample.name.c_str(), ours, theirs, ours / theirs,
                        ours < theirs ? "(check faster)" : "(varnex faster)");
    }
    std::printf("ratio = check and copy time / varnex bitmap->JAM time; below 1 meets the goal\n");
    return 0;
}

// The converter varnex against ImageMagick's convert, both run as programs on the same bitmaps in the
// same run: varnex converts bitmap -> JAM -> bitmap (two runs), convert bitmap -> bitmap (one run).
// Goal: the round trip of varnex is faster than the single convert.
//
//   bench_varnex [Google Benchmark options]
//
// The baseline is `convert` from PATH, or the program named by LIVRIX_CONVERT; without it only
// varnex is measured and no ratio is printed.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The name labels the picture in the benchmark names and in the final table; the bitmap is a file
// name relative to the temporary directory, which is also the working directory of the programs
// run.
struct Sample {
    std::string name;
    QString bitmap;
};

QString ConvertProgram()
{
    const QString chosen = qEnvironmentVariable("LIVRIX_CONVERT");
    // A set variable wins and is not checked for existence here; an empty result means no convert
    // was found, and main() then leaves out the baseline.
    return chosen.isEmpty() ? QStandardPaths::findExecutable("convert") : chosen;
}

// Smooth gradients with grain: far more than 256 colours, as in a painted picture.
QImage TrueColourPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, so timings of separate runs compare the
    // same input.
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give a grain of 0 to 7. The masks below let a bright edge wrap:
            // at x = 639 of 640 the red is 254, and with a grain of 7 it becomes 261 & 0xFF = 5.
            const int grain = int(noise >> 29);
            line[x] =
                qRgb((x * 255 / width + grain) & 0xFF, (y * 255 / height + grain) & 0xFF, (x ^ y) & 0xFF);
        }
    }
    return image;
}

// Flat areas in 16 colours, as the car pictures are drawn.
QImage PalettedPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorCount(16);
    for (int i = 0; i < 16; ++i)
        image.setColor(i, qRgb(i * 16, 255 - i * 12, (i * 77) & 0xFF));
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        // Blocks of 37 x 23 pixels share an index, and each row of blocks shifts it by 3: x = 40,
        // y = 50 gives 1 + 2 * 3 = 7. The modulo keeps the index inside the 16-entry table.
        for (int x = 0; x < width; ++x)
            line[x] = uchar(((x / 37) + (y / 23) * 3) % 16);
    }
    return image;
}

// True only for a program that started, ended by itself within ten minutes and returned 0. The
// exit status is tested before the code because a crashed process has no meaningful exit code.
bool RunProgram(const QString &program, const QStringList &arguments, const QString &directory)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void VarnexRoundTrip(benchmark::State &state, const QString &directory, const QString &bitmap)
{
    const QString varnex = QStringLiteral(LIVRIX_TOOLS_DIR "/varnex");
    for (auto _ : state) {
        // The second run reads the OUT.JAM the first has just written, so the order matters, and a
        // failed first run skips the second. One iteration therefore includes two process starts.
        if (!RunProgram(varnex, {"-b" + bitmap, "-jOUT.JAM", "-y"}, directory) ||
            !RunProgram(varnex, {"-jOUT.JAM", "-bOUT.bmp", "-y"}, directory)) {
            // The error keeps this run out of the reporter's map, so its time reads as 0 and the
            // table omits the picture.
            state.SkipWithError("varnex failed");
            break;
        }
    }
}

void ConvertBitmap(benchmark::State &state, const QString &directory, const QString &convert,
                   const QString &bitmap)
{
    for (auto _ : state) {
        // The BMP3: prefix makes ImageMagick write a version 3 bitmap.
        if (!RunProgram(convert, {bitmap, "BMP3:CONVERTED.bmp"}, directory)) {
            state.SkipWithError("convert failed");
            break;
        }
    }
}

// Registration and the lookup after the runs both build the key here; if they differed, the lookup
// would give 0.
std::string VarnexName(const Sample &sample)
{
    return "varnex bmp->jam->bmp/" + sample.name;
}
std::string ConvertName(const Sample &sample)
{
    return "convert bmp->bmp/" + sample.name;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    // Must outlive the benchmark runs: the directory and all files in it are deleted when this
    // goes out of scope.
    QTemporaryDir directory;
    const std::vector<std::pair<Sample, QImage>> pictures = {
        {{"640x480 true colour", "true-640.bmp"}, TrueColourPicture(640, 480)},
        {{"4096x4096 true colour", "true-4096.bmp"}, TrueColourPicture(4096, 4096)},
        {{"640x480 16 colours", "paletted-640.bmp"}, PalettedPicture(640, 480)},
        {{"4096x4096 16 colours", "paletted-4096.bmp"}, PalettedPicture(4096, 4096)},
    };
    std::vector<Sample> samples;
    for (const auto &[sample, image] : pictures) {
        if (!image.save(directory.filePath(sample.bitmap), "BMP")) {
            std::fprintf(stderr, "bench_varnex: cannot write the sample %s\n", qPrintable(sample.bitmap));
            return 1;
        }
        samples.push_back(sample);
    }

    const QString convert = ConvertProgram();
    if (convert.isEmpty())
        std::printf("ImageMagick's convert is not installed (apt-get install imagemagick): "
                    "measuring varnex alone, no ratios.\n");
    const QString path = directory.path();
    for (const Sample &sample : samples) {
        // A prefix test: "4096x4096 true colour" counts as large and gets 5 iterations instead of
        // 40.
        const bool large = sample.name.rfind("4096", 0) == 0;
        // Real time is needed because the work happens in child processes, whose CPU time is not
        // this process's own.
        benchmark::RegisterBenchmark(VarnexName(sample).c_str(), VarnexRoundTrip, path, sample.bitmap)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(large ? 5 : 40);
        if (!convert.isEmpty())
            benchmark::RegisterBenchmark(ConvertName(sample).c_str(), ConvertBitmap, path, convert,
                                         sample.bitmap)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(large ? 5 : 40);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (convert.isEmpty())
        return 0;
    std::printf("\n%-24s %14s %14s %8s\n", "picture", "varnex ms", "convert ms", "ratio");
    for (const Sample &sample : samples) {
        const double ours = reporter.Milliseconds(VarnexName(sample));
        const double theirs = reporter.Milliseconds(ConvertName(sample));
        // A benchmark that failed or was filtered out on the command line has time 0; this test
        // drops its row and avoids dividing by zero. With 20 ms for varnex and 50 ms for convert
        // the row shows 2.50x.
        if (ours > 0 && theirs > 0)
            std::printf("%-24s %14.1f %14.1f %7.2fx %s\n", sample.name.c_str(), ours, theirs, theirs / ours,
                        theirs > ours ? "(varnex faster)" : "(convert faster)");
    }
    std::printf("ratio = convert bitmap->bitmap time / varnex bitmap->JAM->bitmap time\n");
    return 0;
}

// A DOS conversion through the program start against DOSBox alone, both run in the same run: the
// converter (a .COM of our own) started as Convert Image starts it (its bytes judged, the scratch
// directory and its batch file made, DOSBox run headless, the errorlevel and the output read back,
// the scratch directory removed), and Convert All's batch program (one DOSBox start for the whole
// directory), each against a bare DOSBox start and exit with the same configuration and mounts.
// Goal: the conversion takes at most 1.1 x the bare start. Each start has a DOSBox of its own here (the
// DOSBox kept ready is off; bench_waitingdosbox measures that one).
//
//   bench_dosstart [Google Benchmark options]
//
// Without dosbox on PATH, or without the test programs (nasm), nothing is measured.
#include "start/ShellApi.h"
#include "start/dos/DosStart.h"
#include "start/dos/WaitingDosBox.h"
#include "start/program/ChildProgram.h"

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const char *const Bare = "DOSBox alone, start and exit";
const char *const Conversion = "DOS conversion through the program start";
const char *const ConvertAll = "Convert All, one DOSBox start";

// Runs the event loop until `start` has reported its end; false when it failed to start or failed.
bool RunToItsEnd(const std::function<TShellStart(TProgramExitEvent)> &start)
{
    QEventLoop loop;
    bool succeeded = false;
    const TShellStart started = start([&](const TProgramExit &exit) {
        succeeded = exit.Succeeded();
        loop.quit();
    });
    if (!ShellResult::Succeeded(started.result)) {
        std::fprintf(stderr, "bench_dosstart: %s\n", qPrintable(started.reason));
        return false;
    }
    loop.exec();
    return succeeded;
}

void BareDosBox(benchmark::State &state, const QString &dosbox, const QString &configuration)
{
    ChildProgram::TOptions options;
    options.environment = QStringList{"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"};
    for (auto _ : state) {
        const bool ran = RunToItsEnd([&](TProgramExitEvent ended) {
            return ChildProgram::Spawn(dosbox, {"-conf", configuration}, QFileInfo(configuration).path(),
                                       std::move(ended), options);
        });
        if (!ran) {
            state.SkipWithError("DOSBox failed");
            break;
        }
    }
}

void Start(benchmark::State &state, const QString &program, const QString &parameters)
{
    for (auto _ : state) {
        if (!RunToItsEnd(
                [&](TProgramExitEvent ended) { return ShellStart(program, parameters, QString(), ended); })) {
            state.SkipWithError("the DOS program failed");
            break;
        }
    }
}

bool Copy(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    WaitingDosBox::SetKeptReady(false);

    const QString dosbox = QStandardPaths::findExecutable("dosbox");
    const QString programs = QStringLiteral(LIVRIX_DOS_PROGRAMS_DIR);
    if (dosbox.isEmpty() || !QFile::exists(programs + "/fakeconv.com")) {
        std::printf("dosbox (apt-get install dosbox) or the DOS test programs (nasm) are missing: "
                    "nothing measured.\n");
        return 0;
    }
    QTemporaryDir place;
    const QString cars = place.filePath("My Car Pictures");
    const QString tools = place.filePath("Converter");
    const QString scratch = place.filePath("scratch");
    QDir().mkpath(cars);
    QDir().mkpath(tools);
    QDir().mkpath(scratch);
    QFile jam(cars + "/FERRARI.JAM");
    if (!jam.open(QIODevice::WriteOnly) || jam.write("jam") != 3 ||
        !Copy(programs + "/fakeconv.com", tools + "/VARNEX.COM") ||
        !Copy(programs + "/fakebat.com", tools + "/LX_JB.COM")) {
        std::fprintf(stderr, "bench_dosstart: cannot set up %s\n", qPrintable(place.path()));
        return 1;
    }
    jam.close();
    QDir::setCurrent(cars);
    // DOSBox alone: the same configuration and the same three drives, and nothing run but EXIT.
    const QString configuration = scratch + "/BARE.CNF";
    QFile bare(configuration);
    const QByteArray text = DosStart::Configuration({"@ECHO OFF", "MOUNT C \"" + cars + "\" >NUL",
                                                     "MOUNT D \"" + tools + "\" >NUL",
                                                     "MOUNT E \"" + scratch + "\" >NUL", "C:", "EXIT"});
    if (!bare.open(QIODevice::WriteOnly) || bare.write(text) != text.size())
        return 1;
    bare.close();

    const int iterations = 15;
    benchmark::RegisterBenchmark(Bare, BareDosBox, dosbox, configuration)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::RegisterBenchmark(Conversion, Start, tools + "/VARNEX.COM",
                                 QStringLiteral("-jFERRARI.JAM -bFERRARI.bmp -y"))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::RegisterBenchmark(ConvertAll, Start, tools + "/LX_JB.COM",
                                 QStringLiteral("\"%1/\" \"%2/\"").arg(cars, tools))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double baseline = reporter.Milliseconds(Bare);
    if (baseline <= 0)
        return 1;
    std::printf("\n%-44s %10s %8s\n", "run", "ms", "ratio");
    for (const char *name : {Bare, Conversion, ConvertAll}) {
        const double ms = reporter.Milliseconds(name);
        if (ms > 0)
            std::printf("%-44s %10.1f %7.2fx\n", name, ms, ms / baseline);
    }
    std::printf("ratio = time / DOSBox alone; goal: the conversion at most 1.10x\n");
    return 0;
}

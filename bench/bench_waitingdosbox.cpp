// The DOSBox kept ready and Wine's kept server, through the main window, interleaved in one run:
//
// - Convert Image with a DOS converter (a .COM of our own), from the click to the written file: the
//   first start of the run (the waiting DOSBox ended before, so it boots with the job), and a warm
//   one, each against a bare DOSBox start and exit with the same configuration and drives. Goals:
//   warm at most 0.05 x, first at most 1.02 x.
// - View Image of a car file through the same DOS converter, warm, from the click to the picture
//   painted, against the same View with a Linux converter (a shell script that writes the same
//   bitmap). Goal: within 1.2 x.
// - A Windows conversion (winconv.exe, when the cross compiler built it) 5 s after the last one,
//   against one right after the last. Goal: within 1.2 x.
// - The processor time of the waiting DOSBox over 60 s without jobs, as a share of one core.
//
//   bench_waitingdosbox [runs]   (default 7; medians; the offscreen platform unless QT_QPA_PLATFORM
//                                 says otherwise)
#include "Application.h"
#include "Main.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "start/ShellApi.h"
#include "start/dos/DosStart.h"
#include "start/dos/WaitingDosBox.h"
#include "start/program/ChildProgram.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TimeoutMs = 30000;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool WaitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timeout;
    timeout.start();
    while (!done() && timeout.elapsed() < TimeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Tells when the picture control has been painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// A bare DOSBox with the configuration and the three drives of a start, running nothing but EXIT.
double BareDosBoxMs(const QString &dosbox, const QString &configuration)
{
    ChildProgram::TOptions options;
    options.environment = QStringList{"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"};
    bool ended = false;
    QElapsedTimer timer;
    timer.start();
    ChildProgram::Spawn(
        dosbox, {"-conf", configuration}, QFileInfo(configuration).path(),
        [&](const TProgramExit &) { ended = true; }, options);
    WaitUntil([&] { return ended; });
    return timer.nsecsElapsed() / 1e6;
}

// Convert Image of the selected car file, from the click to the written bitmap.
double ConvertMs(const QString &cars)
{
    const QString written = cars + "/FERRARI.BMP";
    QFile::remove(written);
    QElapsedTimer timer;
    timer.start();
    FileCtrls->BitBtn1->Click();
    WaitUntil([&] { return QFile::exists(written); });
    const double ms = timer.nsecsElapsed() / 1e6;
    WaitUntil([] { return WatchedProgramCount() == 0; });
    return ms;
}

// View Image of the selected car file, from the click to the picture painted; the viewer is closed
// after.
double ViewMs(PaintWatch &watch)
{
    watch.painted = false;
    QElapsedTimer timer;
    timer.start();
    FileCtrls->BitBtn3->Click();
    WaitUntil([&] { return watch.painted; });
    QApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    Form1->Button1->Click();
    WaitUntil([] { return WatchedProgramCount() == 0; });
    return ms;
}

double WineConversionMs(const QString &program, const QString &cars)
{
    bool ended = false;
    QElapsedTimer timer;
    timer.start();
    ShellStart(program, "-jFERRARI.JAM -bWINE.BMP", cars, [&](const TProgramExit &) { ended = true; });
    WaitUntil([&] { return ended; });
    return timer.nsecsElapsed() / 1e6;
}

// The processor time (user and system) of process `pid` so far, in clock ticks.
long long ProcessorTicks(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

void PrintRatio(const char *name, double ms, double baseline, const char *goal)
{
    std::printf("%-58s %9.1f %8.3f  %s\n", name, ms, baseline > 0 ? ms / baseline : 0.0, goal);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc >= 2 ? std::max(3, atoi(argv[1])) : 7;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString dosbox = QStandardPaths::findExecutable("dosbox");
    const QString programs = QStringLiteral(LIVRIX_DOS_PROGRAMS_DIR);
    if (dosbox.isEmpty() || !QFile::exists(programs + "/fakeconv.com")) {
        std::printf("dosbox (apt-get install dosbox) or the DOS test programs (nasm) are missing: "
                    "nothing measured.\n");
        return 0;
    }
    QTemporaryDir place;
    const QString cars = place.filePath("cars");
    const QString tools = place.filePath("tools");
    const QString scratch = place.filePath("scratch");
    for (const QString &folder : {cars, tools, scratch, place.filePath("config")})
        QDir().mkpath(folder);
    qputenv("XDG_CONFIG_HOME", place.filePath("config").toLocal8Bit());
    const QString dosConverter = tools + "/VARNEX.COM";
    const QString linuxConverter = tools + "/varnex";
    QFile::copy(programs + "/fakeconv.com", dosConverter);
    // The Linux converter writes the bitmap the DOS one writes, copied from its first result.
    const QString reference = tools + "/reference.bmp";
    if (!Write(cars + "/FERRARI.JAM", "jam") ||
        !Write(linuxConverter, "#!/bin/sh\nfor a; do case $a in -b*) cp '" + reference.toLocal8Bit() +
                                   "' \"${a#-b}\";; esac; done\n") ||
        !QFile::setPermissions(linuxConverter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "cannot set up %s\n", qPrintable(place.path()));
        return 1;
    }
    // Both paths set, so that the start-up opens no preferences.
    if (!Write(place.filePath("config/Livrix.INI"), "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=" +
                                                        dosConverter.toLocal8Bit() + "\nOverWrite=1\n"))
        return 1;
    const QString configuration = scratch + "/BARE.CNF";
    if (!Write(configuration, DosStart::Configuration({"@ECHO OFF", "MOUNT C \"" + cars + "\" >NUL",
                                                       "MOUNT D \"" + tools + "\" >NUL",
                                                       "MOUNT E \"" + scratch + "\" >NUL", "C:", "EXIT"})))
        return 1;
    QDir::setCurrent(cars);

    QApplication qt(argc, argv);
    TApplication application;
    CreateLivrixWindows();
    application.ShowMainForm();
    QApplication::processEvents();
    const int jam = FileCtrls->FileListBox1->Items().indexOf("FERRARI.JAM");
    if (jam < 0) {
        std::fprintf(stderr, "FERRARI.JAM is not in the file list\n");
        return 1;
    }
    FileCtrls->FileListBox1->SelectIndex(jam);
    PaintWatch watch(Form1->Image1->Widget());

    ConverterPath = dosConverter;
    ConvertMs(cars);
    if (!QFile::copy(cars + "/FERRARI.BMP", reference)) {
        std::fprintf(stderr, "the DOS converter wrote nothing\n");
        return 1;
    }
    std::vector<double> bare, first, warm, dosView, linuxView;
    for (int run = 0; run < runs; ++run) {
        bare.push_back(BareDosBoxMs(dosbox, configuration));
        WaitingDosBox::End();
        ConverterPath = dosConverter;
        first.push_back(ConvertMs(cars));
        warm.push_back(ConvertMs(cars));
        dosView.push_back(ViewMs(watch));
        ConverterPath = linuxConverter;
        linuxView.push_back(ViewMs(watch));
    }

    std::vector<double> wineWarm, wineLater;
    const QString wineProgram = QStringLiteral(LIVRIX_WINDOWS_PROGRAMS_DIR) + "/winconv.exe";
    const bool wine = QFile::exists(wineProgram) && !QStandardPaths::findExecutable("wine").isEmpty();
    if (wine) {
        WineConversionMs(wineProgram, cars); // a new prefix, perhaps: seconds
        for (int run = 0; run < std::min(runs, 5); ++run) {
            wineWarm.push_back(WineConversionMs(wineProgram, cars));
            QElapsedTimer pause;
            pause.start();
            WaitUntil([&] { return pause.elapsed() >= 5000; });
            wineLater.push_back(WineConversionMs(wineProgram, cars));
        }
    }

    ConverterPath = dosConverter;
    ConvertMs(cars);
    const int waiting = WaitingDosBox::ProcessId();
    const long long before = ProcessorTicks(waiting);
    QElapsedTimer idle;
    idle.start();
    WaitUntil([&] { return idle.elapsed() >= 60000; });
    const long long after = ProcessorTicks(waiting);
    const double idleShare =
        before >= 0 && after >= 0
            ? double(after - before) / double(sysconf(_SC_CLK_TCK)) / (idle.nsecsElapsed() / 1e9)
            : -1;

    std::printf("\nmedians of %d interleaved runs\n%-58s %9s %8s\n", runs, "run", "ms", "ratio");
    const double bareMs = Median(bare);
    PrintRatio("DOSBox alone, start and exit", bareMs, bareMs, "baseline");
    PrintRatio("Convert Image, DOS converter, first start of the run", Median(first), bareMs, "goal <= 1.02");
    PrintRatio("Convert Image, DOS converter, warm", Median(warm), bareMs, "goal <= 0.05");
    const double linuxMs = Median(linuxView);
    PrintRatio("View Image, Linux converter", linuxMs, linuxMs, "baseline");
    PrintRatio("View Image, DOS converter, warm", Median(dosView), linuxMs, "goal <= 1.2");
    if (wine) {
        const double wineMs = Median(wineWarm);
        PrintRatio("Wine conversion right after the last", wineMs, wineMs, "baseline");
        PrintRatio("Wine conversion 5 s after the last", Median(wineLater), wineMs, "goal <= 1.2");
    } else {
        std::printf("Wine or winconv.exe (x86_64-w64-mingw32-gcc) missing: no Wine conversions measured\n");
    }
    if (idleShare >= 0)
        std::printf("%-58s %8.2f %%  goal < 1 %% of a core\n", "waiting DOSBox over 60 s without jobs",
                    100 * idleShare);
    else
        std::printf("no waiting DOSBox to measure\n");
    WaitingDosBox::End();
    return 0;
}

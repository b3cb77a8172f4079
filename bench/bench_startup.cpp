// Start-up time: from main() to the main window shown with its first evaluation done, against a bare
// Qt Widgets window, each measured in a fresh process of this same program, side by side.
//
//   bench_startup [runs]      prints the medians and their ratio (goal: at most 1.5)
#include "Forms.h"
#include "Main.h"
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

void WaitUntilExposed(QWidget *window)
{
    QElapsedTimer timer;
    timer.start();
    while (!window->windowHandle()->isExposed() && timer.elapsed() < 5000)
        QApplication::processEvents();
    QApplication::processEvents();
}

int Child(const QString &mode, Clock::time_point start, int argc, char **argv)
{
    QApplication qt(argc, argv);
    QWidget *shown = nullptr;
    std::unique_ptr<QWidget> bare;
    std::unique_ptr<TApplication> application;
    if (mode.startsWith("bare")) {
        bare = std::make_unique<QWidget>();
        bare->resize(487, 348);
        bare->setWindowTitle("bare");
        // A window with any text pays for starting the font system; the main baseline does too.
        if (mode == "bare") {
            auto *label = new QLabel("Source File Name:", bare.get());
            label->move(13, 67);
            new QPushButton("Exit", bare.get());
        }
        bare->show();
        shown = bare.get();
    } else {
        application = std::make_unique<TApplication>();
        CreateLivrixWindows();
        application->ShowMainForm();
        shown = FileCtrls->Window();
    }
    WaitUntilExposed(shown);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    std::printf("%lld\n", static_cast<long long>(micros));
    return 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double RunChild(const QString &self, const QString &mode, const QString &place)
{
    QProcess child;
    child.setWorkingDirectory(place);
    child.start(self, {"--child", mode});
    child.waitForFinished(30000);
    return child.readAllStandardOutput().trimmed().toDouble() / 1000.0;
}
} // namespace

int main(int argc, char **argv)
{
    const auto start = Clock::now();
    if (argc >= 3 && QString(argv[1]) == "--child")
        return Child(argv[2], start, argc, argv);

    const int runs = argc >= 2 ? std::max(3, atoi(argv[1])) : 15;
    QTemporaryDir place;
    QDir(place.path()).mkpath("config");
    QFile ini(place.path() + "/config/Livrix.INI");
    ini.open(QIODevice::WriteOnly);
    ini.write("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n");
    ini.close();
    for (int i = 0; i < 30; ++i)
        QFile(place.path() + QString("/CAR%1.JAM").arg(i)).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", (place.path() + "/config").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const QString self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    std::vector<double> empty, bare, livrix;
    RunChild(self, "bare", place.path()); // warms the file cache for all
    for (int i = 0; i < runs; ++i) {
        empty.push_back(RunChild(self, "bare-empty", place.path()));
        bare.push_back(RunChild(self, "bare", place.path()));
        livrix.push_back(RunChild(self, "livrix", place.path()));
    }
    const double e = Median(empty), b = Median(bare), l = Median(livrix);
    std::printf("start-up, median of %d runs (platform %s)\n", runs, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  empty Qt window (no text):        %8.1f ms\n", e);
    std::printf("  bare Qt window (label, button):   %8.1f ms\n", b);
    std::printf("  Livrix main window:               %8.1f ms\n", l);
    std::printf("  ratio Livrix / bare:              %8.2f   (goal: at most 1.50)\n", l / b);
    std::printf("  ratio Livrix / empty:             %8.2f\n", l / e);
    return 0;
}

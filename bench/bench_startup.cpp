// Start-up time of Livrix against a bare Qt Widgets program with a label and a button, both whole
// processes: from the moment this benchmark starts the program (so the dynamic loading counts, as
// it does for the user) and from the program's main(), to its window shown. Livrix's window is
// shown with its first evaluation done. The programs are started in turn, the runs interleaved.
//
//   bench_startup [runs]      prints the medians and the ratios (goal: at most 1.3 from exec)
//
// The platform is offscreen unless QT_QPA_PLATFORM names another (xcb with DISPLAY for Xvfb).
#include "StartupChild.h" // the clock the children's moments are read on

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Times {
    double fromExec = 0; // milliseconds
    double fromMain = 0;
};

Times Run(const QString &program, const QStringList &arguments, const QString &place)
{
    QProcess child;
    child.setWorkingDirectory(place);
    const long long started = StartupChild::Now();
    child.start(program, arguments);
    child.waitForFinished(30000);
    const QList<QByteArray> moments = child.readAllStandardOutput().trimmed().split(' ');
    if (moments.size() != 2) {
        std::fprintf(stderr, "%s gave no times\n", qPrintable(program));
        return {};
    }
    const long long mainStarted = moments[0].toLongLong(), shown = moments[1].toLongLong();
    return {(shown - started) / 1000.0, (shown - mainStarted) / 1000.0};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Series {
    std::vector<double> fromExec, fromMain;
    void Add(const Times &times)
    {
        fromExec.push_back(times.fromExec);
        fromMain.push_back(times.fromMain);
    }
};

void PrintRow(const char *what, const Series &series)
{
    std::printf("  %-34s %8.1f ms %8.1f ms\n", what, Median(series.fromExec), Median(series.fromMain));
}
} // namespace

int main(int argc, char **argv)
{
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

    const QString here = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    const QString bareProgram = here + "/bench_startup_bare", livrixProgram = here + "/bench_startup_livrix";
    // Warms the file cache for all.
    Run(bareProgram, {}, place.path());
    Run(livrixProgram, {}, place.path());
    Series empty, bare, livrix;
    for (int i = 0; i < runs; ++i) {
        empty.Add(Run(bareProgram, {"empty"}, place.path()));
        bare.Add(Run(bareProgram, {}, place.path()));
        livrix.Add(Run(livrixProgram, {}, place.path()));
    }
    std::printf("start-up to the window shown, median of %d runs (platform %s)\n", runs,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  %-34s %11s %11s\n", "", "from exec", "from main");
    PrintRow("empty Qt window (no text):", empty);
    PrintRow("bare Qt window (label, button):", bare);
    PrintRow("Livrix main window:", livrix);
    std::printf("  %-34s %8.2f    %8.2f      (goal: at most 1.30 from exec)\n",
                "ratio Livrix / bare:", Median(livrix.fromExec) / Median(bare.fromExec),
                Median(livrix.fromMain) / Median(bare.fromMain));
    std::printf("  %-34s %8.2f    %8.2f\n",
                "ratio Livrix / empty:", Median(livrix.fromExec) / Median(empty.fromExec),
                Median(livrix.fromMain) / Median(empty.fromMain));
    return 0;
}

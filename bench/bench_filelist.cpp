// Very large directories, against the bare work measured in the same run: readdir, the mask matched
// regardless of case (fnmatch), the names sorted. The folders hold 20,000, 100,000 and 300,000 files,
// half of them JAM files in mixed letter case, half bitmaps.
//
// Filter switch: what picking the other filter entry costs: the list reads the directory again,
// resets its model, writes the mask into the main window's source-name edit, raises its change, the
// selection evaluation runs, and the view lays the new entries out. Goal: at most 1.2 times the bare
// read at every size, and growing with the files within 10% of how the bare read grows.
//
// Start-up: the whole program in a fresh process, from exec to the main window shown with its first
// evaluation, started in the folder of 100,000 files, against the same start in an empty folder plus
// one bare read of the full folder. Goal: at most 1.2.
//
// Each figure is the median of several rounds; the rounds interleave the measures so that a change
// of the machine's load falls on all of them alike.
//
//   bench_filelist [--rounds=N] [Google Benchmark options]
#include "Application.h"
#include "Main.h"
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <iterator>
#include <map>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int Sizes[] = {20000, 100000, 300000};
const int StartFiles = 100000;
const char *const Masks[] = {"*.bmp", "*.jam"};

// Half JAM files, half bitmaps; each half in upper and lower case.
bool MakeFolder(const QString &path, int files)
{
    if (!QDir().mkpath(path))
        return false;
    const QByteArray folder = QFile::encodeName(path);
    for (int i = 0; i < files; ++i) {
        const char *pattern = (i % 2 == 0) ? ((i / 2) % 2 ? "%s/car%06d.jam" : "%s/CAR%06d.JAM")
                                           : ((i / 2) % 2 ? "%s/pic%06d.bmp" : "%s/PIC%06d.BMP");
        char name[4096];
        std::snprintf(name, sizeof name, pattern, folder.constData(), i);
        const int fd = ::open(name, O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// The bare work: the regular files whose names match, regardless of case, sorted.
std::vector<std::string> BareRead(const char *folder, const char *mask)
{
    std::vector<std::string> names;
    DIR *handle = ::opendir(folder);
    if (!handle)
        return names;
    while (const dirent *entry = ::readdir(handle)) {
        if (entry->d_name[0] == '.' || entry->d_type != DT_REG)
            continue;
        if (::fnmatch(mask, entry->d_name, FNM_CASEFOLD) == 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(handle);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

void BareSwitch(benchmark::State &state, const QString &folder, int files)
{
    const QByteArray path = QFile::encodeName(folder);
    size_t turn = 0;
    for (auto _ : state) {
        const std::vector<std::string> names = BareRead(path.constData(), Masks[turn++ % 2]);
        if (int(names.size()) != files / 2) {
            state.SkipWithError("wrong number of names");
            break;
        }
        benchmark::DoNotOptimize(names.data());
    }
}

void ListSwitch(benchmark::State &state, const QString &folder, int files)
{
    // The main window itself: the user picks the other filter entry, the list reads the directory
    // again, and the selection evaluation runs as it does in the program.
    FileCtrls->DirectoryListBox1->SetDirectory(folder);
    int turn = 0;
    for (auto _ : state) {
        FileCtrls->FilterComboBox1->Pick(turn++ % 2 == 0 ? 1 : 0);
        // The view lays the entries out on the next turn of the event loop.
        QCoreApplication::processEvents();
        if (FileCtrls->FileListBox1->Count() != files / 2) {
            state.SkipWithError("wrong number of names");
            break;
        }
    }
}

std::string BareName(int files)
{
    return "bare read/" + std::to_string(files);
}
std::string ListName(int files)
{
    return "filter switch/" + std::to_string(files);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The child process of a start-up measure: the program's start in its working directory. It prints
// the moment the main window is up on the system-wide steady clock, which its parent shares.
int StartChild(int argc, char **argv)
{
    QApplication qt(argc, argv);
    TApplication application;
    int errors = 0;
    application.SetBoxSeam([&errors](const TBoxRequest &) {
        ++errors;
        return int(mrOk);
    });
    CreateLivrixWindows();
    application.ShowMainForm();
    QWindow *window = FileCtrls->Window()->windowHandle();
    QElapsedTimer waited;
    waited.start();
    while (window && !window->isExposed() && waited.elapsed() < 5000)
        QApplication::processEvents();
    QApplication::processEvents();
    const auto up = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    std::printf("%lld %d\n", static_cast<long long>(up.count()), FileCtrls->FileListBox1->Count());
    return errors == 0 ? 0 : 1;
}

// Milliseconds from just before the exec to the child's main window being up; 0 when it failed.
double TimeStart(const QString &self, const QString &folder, int expectedFiles)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    const auto start = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    child.start(self, {"--start-child"});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return 0;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2 || fields[1].toInt() != expectedFiles)
        return 0;
    return double(fields[0].toLongLong() - start.count()) / 1000.0;
}

double TimeBareRead(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const auto start = Clock::now();
    const std::vector<std::string> names = BareRead(path.constData(), "*.jam");
    benchmark::DoNotOptimize(names.data());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], "--start-child") == 0)
        return StartChild(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    const QString self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir place;
    std::map<int, QString> folders;
    for (int files : Sizes) {
        const QString folder = place.filePath(QString::number(files));
        if (!MakeFolder(folder, files)) {
            std::fprintf(stderr, "bench_filelist: cannot make the folder of %d files\n", files);
            return 1;
        }
        folders[files] = folder;
    }

    // Settings with both program paths, so that no dialog opens at start.
    QDir(place.path()).mkpath("config");
    QFile settings(place.filePath("config/Livrix.INI"));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n") < 0)
        return 1;
    settings.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(place.filePath("config")));

    // Start-up first, while this process has built no windows of its own.
    const QString empty = place.filePath("empty");
    QDir().mkpath(empty);
    std::vector<double> startEmpty, startFull, bareFull;
    TimeStart(self, folders[StartFiles], StartFiles / 2); // the program's files into the cache
    for (int round = 0; round < 2 * rounds + 1; ++round) {
        startEmpty.push_back(TimeStart(self, empty, 0));
        startFull.push_back(TimeStart(self, folders[StartFiles], StartFiles / 2));
        bareFull.push_back(TimeBareRead(folders[StartFiles]));
    }
    const bool startFailed = std::count(startEmpty.begin(), startEmpty.end(), 0.0) > 0 ||
                             std::count(startFull.begin(), startFull.end(), 0.0) > 0;

    TApplication application;
    int errors = 0;
    application.SetBoxSeam([&errors](const TBoxRequest &request) {
        std::fprintf(stderr, "bench_filelist: %s\n", qPrintable(request.text));
        ++errors;
        return int(mrOk);
    });
    QDir::setCurrent(place.path());
    CreateLivrixWindows();
    application.ShowMainForm();

    for (int files : Sizes) {
        const QString folder = folders[files];
        benchmark::RegisterBenchmark(BareName(files).c_str(), [folder, files](benchmark::State &state) {
            BareSwitch(state, folder, files);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(ListName(files).c_str(), [folder, files](benchmark::State &state) {
            ListSwitch(state, folder, files);
        })->Unit(benchmark::kMillisecond);
    }

    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < rounds; ++round) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (int files : Sizes)
            for (const std::string &name : {BareName(files), ListName(files)})
                if (const double ms = reporter.Milliseconds(name); ms > 0)
                    times[name].push_back(ms);
    }
    benchmark::Shutdown();
    const auto median = [&times](const std::string &name) { return Median(times[name]); };

    std::printf("\nfilter switch in the main window against the bare read, median of %d rounds "
                "(goal: at most 1.20):\n",
                rounds);
    bool met = true;
    for (int files : Sizes) {
        const double bare = median(BareName(files));
        const double list = median(ListName(files));
        if (bare > 0 && list > 0) {
            std::printf("  %6d files: %8.2f ms against %8.2f ms, ratio %.2f\n", files, list, bare,
                        list / bare);
            met = met && list / bare <= 1.2;
        }
    }
    std::printf("growth with the files (goal: the file list's within 10%% of the bare read's):\n");
    for (size_t i = 1; i < std::size(Sizes); ++i) {
        const int from = Sizes[i - 1], to = Sizes[i];
        const double list = median(ListName(to)) / median(ListName(from));
        const double bare = median(BareName(to)) / median(BareName(from));
        if (list > 0 && bare > 0) {
            std::printf("  %6d -> %6d files (%.0f times): file list %.2f times, bare read %.2f times, "
                        "ratio %.2f\n",
                        from, to, double(to) / from, list, bare, list / bare);
            met = met && list / bare <= 1.1;
        }
    }

    const double e = Median(startEmpty), f = Median(startFull), b = Median(bareFull);
    std::printf("\nstart-up from exec, median of %zu interleaved runs (goal: at most 1.20):\n",
                startFull.size());
    if (startFailed) {
        std::printf("  a start failed or listed the wrong number of files\n");
        ++errors;
    } else {
        std::printf("  in an empty folder:             %8.1f ms\n", e);
        std::printf("  bare read of %6d files:       %8.1f ms\n", StartFiles, b);
        std::printf("  in the folder of %6d files:   %8.1f ms\n", StartFiles, f);
        std::printf("  ratio full / (empty + bare):    %8.2f\n", f / (e + b));
        met = met && f / (e + b) <= 1.2;
    }
    std::printf("\n%s\n", met ? "all goals met" : "a goal is missed");
    return errors == 0 ? 0 : 1;
}

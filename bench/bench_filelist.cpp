// The file list switching its mask in a directory of 20,000 and of 100,000 files (half of them JAM
// files in mixed letter case, half bitmaps), against the bare work in the same run: readdir, the
// mask matched regardless of case (fnmatch), the names sorted.
//
// One switch is what picking the other filter entry costs: the list reads the directory again,
// resets its model, writes the mask into the main window's source-name edit, raises its change, the
// selection evaluation runs, and the view lays the new entries out.
// Goal: at most 2 times the bare read, growing linearly with the number of files.
//
//   bench_filelist [Google Benchmark options]
#include "Forms.h"
#include "Main.h"
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

const int Sizes[] = {20000, 100000};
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nfilter switch in the main window against the bare read (goal: at most 2.00):\n");
    for (int files : Sizes) {
        const double bare = reporter.Milliseconds(BareName(files));
        const double list = reporter.Milliseconds(ListName(files));
        if (bare > 0 && list > 0)
            std::printf("  %6d files: %8.2f ms against %8.2f ms, ratio %.2f\n", files, list, bare,
                        list / bare);
    }
    const double small = reporter.Milliseconds(ListName(Sizes[0]));
    const double large = reporter.Milliseconds(ListName(Sizes[1]));
    const double bareSmall = reporter.Milliseconds(BareName(Sizes[0]));
    const double bareLarge = reporter.Milliseconds(BareName(Sizes[1]));
    const double scale = double(Sizes[1]) / Sizes[0];
    if (small > 0 && large > 0 && bareSmall > 0 && bareLarge > 0)
        std::printf(
            "growth from %d to %d files (%.0f times the files): file list %.2f times, bare read %.2f times\n",
            Sizes[0], Sizes[1], scale, large / small, bareLarge / bareSmall);
    return errors == 0 ? 0 : 1;
}

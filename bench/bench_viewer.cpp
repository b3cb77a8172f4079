// The viewer on a 5000 x 5000 true-colour bitmap, against Qt decoding the same file, in the same run.
//
//   bench_viewer [runs]      (default 7; the offscreen platform unless QT_QPA_PLATFORM says otherwise)
//
// Memory: the resident memory that "3 : 1" (15000 x 15000 pixels on screen) adds over "1 : 1".
// Goal: under 10% of the picture's own size (5000 x 5000 x 3 bytes), as the viewer paints only the
// exposed part, scaled while drawing, and never holds a scaled copy.
// Time: from Form1.Show (which loads the file) with "3 : 1" pressed at once to the end of the first
// paint, against the time Qt's reader needs to decode the file. Goal: at most 0.5 times. The file is
// touched before each showing, so that the viewer decodes it anew instead of sharing the picture it
// still holds; the shared showing (file unchanged) is timed apart. All are medians over interleaved
// runs, with the file in the page cache.
#include "Application.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Side = 5000;
const QString PictureFile = QStringLiteral("viewer.bmp");

double ResidentMB()
{
    long size = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Gradients with grain, so that no row repeats another.
bool WritePicture(const QString &name)
{
    QImage image(Side, Side, QImage::Format_RGB888);
    quint32 noise = 2463534242u;
    for (int y = 0; y < Side; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < Side; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = int(noise & 15);
            line[3 * x] = uchar(x * 255 / Side + grain);
            line[3 * x + 1] = uchar(y * 255 / Side + grain);
            line[3 * x + 2] = uchar((x ^ y) + grain);
        }
    }
    return image.save(name, "BMP");
}

// Tells when the picture control has been painted; the paint itself is done once the event loop
// call that delivered the event returns.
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

bool WaitForPaint(PaintWatch &watch)
{
    QElapsedTimer timeout;
    timeout.start();
    while (!watch.painted && timeout.elapsed() < 20000)
        QApplication::processEvents();
    QApplication::processEvents();
    return watch.painted;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double DecodeMs()
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(PictureFile, "bmp");
    const QImage image = reader.read();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (image.isNull())
        std::fprintf(stderr, "Qt cannot decode %s: %s\n", qPrintable(PictureFile),
                     qPrintable(reader.errorString()));
    return ms;
}

// A new modification time: the same pixels, but a file the viewer has not decoded yet.
void Touch(const QString &name)
{
    utimensat(AT_FDCWD, QFile::encodeName(name).constData(), nullptr, 0);
}

void ShowAtOneToOne()
{
    Form1->Show();
}

double ShowAtThreeToOneMs(PaintWatch &watch, bool changed)
{
    if (changed)
        Touch(PictureFile);
    Form1->Close();
    QApplication::processEvents();
    watch.painted = false;
    QElapsedTimer timer;
    timer.start();
    Form1->Show();
    Form1->Button4Click(nullptr);
    WaitForPaint(watch);
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = argc >= 2 ? std::max(3, atoi(argv[1])) : 7;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir place;
    QDir(place.path()).mkpath("config");
    qputenv("XDG_CONFIG_HOME", (place.path() + "/config").toLocal8Bit());
    QDir::setCurrent(place.path());

    QApplication qt(argc, argv);
    if (!WritePicture(PictureFile)) {
        std::fprintf(stderr, "cannot write the picture\n");
        return 1;
    }
    TApplication application;
    CreateLivrixWindows();
    ViewerFile = ViewerSourceName = PictureFile;
    PaintWatch watch(Form1->Image1->Widget());

    // Memory first, on a quiet heap: 1 : 1 shown and painted, then 3 : 1 painted.
    DecodeMs();
    ShowAtOneToOne();
    if (!WaitForPaint(watch)) {
        std::fprintf(stderr, "the viewer was never painted\n");
        return 1;
    }
    const double residentOneToOne = ResidentMB();
    watch.painted = false;
    Form1->Button4Click(nullptr);
    WaitForPaint(watch);
    const double residentThreeToOne = ResidentMB();
    const double pictureMB = double(Side) * Side * 3 / (1024.0 * 1024.0);
    const double addedMB = residentThreeToOne - residentOneToOne;

    std::vector<double> decode, viewer, shared;
    for (int i = 0; i < runs; ++i) {
        decode.push_back(DecodeMs());
        viewer.push_back(ShowAtThreeToOneMs(watch, true));
        shared.push_back(ShowAtThreeToOneMs(watch, false));
    }
    const double d = Median(decode), v = Median(viewer), s = Median(shared);

    std::printf("viewer, %d x %d true-colour bitmap (%.1f MB of pixels), platform %s\n", Side, Side,
                pictureMB, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  resident at 1 : 1:                 %8.1f MB\n", residentOneToOne);
    std::printf("  resident at 3 : 1:                 %8.1f MB\n", residentThreeToOne);
    std::printf("  added by 3 : 1 / picture size:     %8.3f   (goal: under 0.100)\n", addedMB / pictureMB);
    std::printf("  Qt decodes the file (median of %d): %7.1f ms\n", runs, d);
    std::printf("  Show to first paint at 3 : 1:      %8.1f ms\n", v);
    std::printf("  ratio viewer / decode:             %8.2f   (goal: at most 0.50)\n", v / d);
    std::printf("  the same, file unchanged (shared): %8.1f ms, ratio %.2f\n", s, s / d);
    return 0;
}

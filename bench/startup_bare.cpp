// The baseline of the start-up benchmarks: a bare Qt Widgets program whose window, of the main window's
// size and place, shows a label and a button, or nothing at all ("empty"). bench_startup times it until
// its window is shown; with "stay" it stays up until it is ended, for bench/view_vs_peers.py, which
// times it from exec to its first paint on a real display.
#include "StartupChild.h"

#include <QLabel>
#include <QPushButton>
#include <cstring>

int main(int argc, char **argv)
{
    const long long mainStarted = StartupChild::Now();
    const bool empty = argc >= 2 && std::strcmp(argv[1], "empty") == 0;
    const bool stay = argc >= 2 && std::strcmp(argv[1], "stay") == 0;
    QApplication qt(argc, argv);
    QWidget window;
    window.move(85, 90);
    window.resize(487, 348);
    window.setWindowTitle(QStringLiteral("bare"));
    // A window with any text pays for starting the font system; the main window does too.
    if (!empty) {
        auto *label = new QLabel(QStringLiteral("Source File Name:"), &window);
        label->move(13, 67);
        new QPushButton(QStringLiteral("Exit"), &window);
    }
    window.show();
    if (stay)
        return qt.exec();
    return StartupChild::ReportWhenShown(&window, mainStarted);
}

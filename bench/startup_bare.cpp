// The baseline of bench_startup: a bare Qt Widgets program whose window, of the main window's size,
// shows a label and a button ("bare"), or nothing at all ("empty").
#include "StartupChild.h"

#include <QLabel>
#include <QPushButton>
#include <cstring>

int main(int argc, char **argv)
{
    const long long mainStarted = StartupChild::Now();
    const bool empty = argc >= 2 && std::strcmp(argv[1], "empty") == 0;
    QApplication qt(argc, argv);
    QWidget window;
    window.resize(487, 348);
    window.setWindowTitle(QStringLiteral("bare"));
    // A window with any text pays for starting the font system; the main window does too.
    if (!empty) {
        auto *label = new QLabel(QStringLiteral("Source File Name:"), &window);
        label->move(13, 67);
        new QPushButton(QStringLiteral("Exit"), &window);
    }
    window.show();
    return StartupChild::ReportWhenShown(&window, mainStarted);
}

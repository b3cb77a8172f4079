// The baseline of the start-up on a real display: a bare Qt Widgets window with a label and a button, the
// size and place of Livrix's main window, as a program of its own, so that its start-up from exec pays
// only for what any Qt window with text pays (dynamic loading, the platform plugin, the font system).
// It stays up until it is ended; bench/view_vs_peers.py times it from exec to its first paint.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication qt(argc, argv);
    QWidget window;
    window.setWindowTitle("bare");
    window.move(85, 90);
    window.resize(487, 348);
    auto *label = new QLabel("Source File Name:", &window);
    label->move(13, 67);
    new QPushButton("Exit", &window);
    window.show();
    return qt.exec();
}

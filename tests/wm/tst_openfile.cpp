// The real program opened on a car file, as a file manager opens it, on a real X server: its window
// shows the file's folder with the file selected under the filter of its kind. Measured from outside,
// as a user would: clicking "Convert Image" or "Start BMP-Editor" starts the recorder with the
// selected file, in the shown folder.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace {
QString Output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The id of the running program's main window once it is shown; empty when it never is.
QString MainWindowOf(const QProcess &program)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && program.state() == QProcess::Running) {
        QString found = Output("xdotool", {"search", "--onlyvisible", "--pid",
                                           QString::number(program.processId()), "--name", "^GP2 Livrix$"})
                            .section('\n', 0, 0)
                            .trimmed();
        if (!found.isEmpty())
            return found;
        QTest::qWait(100);
    }
    return QString();
}

void Click(const QString &window, const QPoint &clientPoint)
{
    QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(clientPoint.x()),
                                  QString::number(clientPoint.y()), "click", "1"});
}
} // namespace

class OpenFileTest : public QObject {
    Q_OBJECT

private slots:
    void clickActsOnTheGivenFile_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QPoint>("button"); // its middle, in the main window's client area
        QTest::addColumn<QStringList>("started");
        // "Convert Image" in JAM mode: the JAM file as source, the bitmap as destination.
        QTest::newRow("JAM file") << "cars/FERRARI.JAM" << QPoint(239, 20)
                                  << QStringList{"-jFERRARI.JAM", "-bFERRARI.bmp"};
        // "Start BMP-Editor": enabled only in BMP mode with a bitmap selected; gets its full path.
        QTest::newRow("bitmap, name in another letter case")
            << "@/cars/Lotus.BMP" << QPoint(400, 136) << QStringList{"@/cars/LOTUS.bmp"};
    }
    void clickActsOnTheGivenFile()
    {
        QFETCH(QString, argument);
        QFETCH(QPoint, button);
        QFETCH(QStringList, started);
        TestPlace place;
        Recorder recorder(place.File("record.jsonl"));
        place.Write("cars/FERRARI.JAM", "jam");
        place.Write("cars/LOTUS.bmp", MakeBitmap(8, 4));
        place.Write(
            "config/Livrix.INI",
            QStringLiteral("[Main]\nBmpEditor=%1\nVarnexPath=%1\n").arg(Recorder::Program()).toLocal8Bit());
        QProcess program;
        program.setWorkingDirectory(place.Path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(LIVRIX_PROGRAM, {QString(argument).replace("@", place.Path())});
        QVERIFY(program.waitForStarted());
        const auto end = qScopeGuard([&program] {
            program.terminate();
            if (!program.waitForFinished(10000))
                program.kill();
        });

        const QString window = MainWindowOf(program);
        QVERIFY2(!window.isEmpty(), "the main window did not come up");
        QTest::qWait(300); // the window manager has placed it
        Click(window, button);
        const QList<Recording> runs = recorder.WaitFor(1, 10000);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().cwd, place.File("cars"));
        QCOMPARE(runs.first().argv.mid(1), started.replaceInStrings("@", place.Path()));
    }
};

QTEST_MAIN(OpenFileTest)
#include "tst_openfile.moc"

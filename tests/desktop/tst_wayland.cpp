// Livrix as a native Wayland client: the windows appear with their client sizes, and the program
// itself maps its main window with its title and its desktop file's name as the application id.
// Runs inside its own headless compositor (under-weston).
#include "Main.h"
#include "TestSupport.h"
#include "Unit3.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <QtTest>

namespace {
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";

QSize NativeSize(TForm *form)
{
    QWindow *window = form->Widget()->windowHandle();
    return window ? window->size() : QSize();
}

// Reads the program's protocol log (WAYLAND_DEBUG) until every pattern has shown up, or time is up.
bool WaitForRequests(QProcess &process, QString &log, const QList<QRegularExpression> &patterns)
{
    QDeadlineTimer deadline(20000);
    const auto allSeen = [&] {
        return std::all_of(patterns.begin(), patterns.end(),
                           [&](const QRegularExpression &pattern) { return log.contains(pattern); });
    };
    while (!allSeen() && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        log += QString::fromLocal8Bit(process.readAllStandardError());
    }
    return allSeen();
}
} // namespace

class WaylandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("wayland")); }

    void windowsHaveTheirClientSize()
    {
        LivrixRun run(BothPaths);
        run.Start();
        QVERIFY(QTest::qWaitForWindowExposed(FileCtrls->Widget()));
        QCOMPARE(NativeSize(FileCtrls), QSize(487, 348));
        QCOMPARE(QSize(FileCtrls->ClientWidth(), FileCtrls->ClientHeight()), QSize(487, 348));

        // A modal box centred on the screen, which Wayland places itself.
        bool exposed = false;
        QSize aboutSize;
        run.answerModal = [&](TForm *form) {
            exposed = QTest::qWaitForWindowExposed(form->Widget());
            aboutSize = NativeSize(form);
            form->SetModalResult(mrOk);
        };
        FileCtrls->BitBtn4Click(nullptr);
        QCOMPARE(run.modals.size(), 1);
        QCOMPARE(run.modals.first(), static_cast<TForm *>(AboutBox1));
        QVERIFY(exposed);
        QCOMPARE(aboutSize, QSize(298, 213));
    }

    // The real program, started without arguments: it asks for a toplevel window with its caption and
    // its desktop file's name, of exactly the client size (a fixed dialog frame), and draws into it.
    void programMapsItsMainWindow()
    {
        TestPlace place;
        place.Write("config/Livrix.INI", BothPaths);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", place.ConfigDir());
        environment.insert("WAYLAND_DEBUG", "client");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(place.Path());
        program.start(LIVRIX_PROGRAM, QStringList());
        QVERIFY(program.waitForStarted());

        QString log;
        const QList<QRegularExpression> requests = {
            QRegularExpression(R"(-> xdg_toplevel@\d+\.set_title\("GP2 Livrix"\))"),
            QRegularExpression(R"(-> xdg_toplevel@\d+\.set_app_id\("livrix"\))"),
            QRegularExpression(R"(-> xdg_toplevel@\d+\.set_min_size\(487, 348\))"),
            QRegularExpression(R"(-> xdg_toplevel@\d+\.set_max_size\(487, 348\))"),
            QRegularExpression(R"(-> wl_surface@\d+\.attach\(wl_buffer@\d+)"),
        };
        const bool seen = WaitForRequests(program, log, requests);
        const bool stillRunning = program.state() == QProcess::Running;
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        QVERIFY2(stillRunning, qPrintable(log.right(2000)));
        QVERIFY2(seen, qPrintable(log.right(4000)));
    }
};

QTEST_MAIN(WaylandTest)
#include "tst_wayland.moc"

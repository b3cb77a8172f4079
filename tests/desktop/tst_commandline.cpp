// The program's command line: --help and --version answer without a window system, every other
// argument is refused with one line on standard error, and no argument starts the window.
#include "LivrixVersion.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

// A window system that does not exist: a program that tried to open a window would abort.
QProcessEnvironment WithoutWindowSystem()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-window-system");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    return environment;
}

Run RunLivrix(const QStringList &arguments, const QString &configDir)
{
    QProcessEnvironment environment = WithoutWindowSystem();
    environment.insert("XDG_CONFIG_HOME", configDir);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(LIVRIX_PROGRAM, arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("printed");
        QTest::newRow("--version") << QStringList{"--version"} << "livrix " LIVRIX_VERSION "\n";
        QTest::newRow("-v") << QStringList{"-v"} << "livrix " LIVRIX_VERSION "\n";
        QTest::newRow("--help") << QStringList{"--help"} << "help";
        QTest::newRow("-h") << QStringList{"-h"} << "help";
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, printed);
        const Run run = RunLivrix(arguments, config_.path());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        if (printed == "help") {
            QVERIFY2(run.out.startsWith("Usage: "), qPrintable(run.out));
            QVERIFY2(run.out.contains("--help") && run.out.contains("--version"), qPrintable(run.out));
        } else {
            QCOMPARE(run.out, printed);
        }
        QVERIFY(QDir(config_.path()).isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "'frobnicate'";
        QTest::newRow("a file") << QStringList{"FERRARI.JAM"} << "'FERRARI.JAM'";
        QTest::newRow("an empty argument") << QStringList{""} << "''";
        QTest::newRow("after --version") << QStringList{"--version", "FERRARI.JAM"} << "'FERRARI.JAM'";
        // Qt's own window-system options are not taken either: the program has none.
        QTest::newRow("-platform") << QStringList{"-platform", "xcb"} << "'platform'";
        QTest::newRow("--help-all") << QStringList{"--help-all"} << "'help-all'";
        QTest::newRow("lone --") << QStringList{"--"} << "'--'";
        QTest::newRow("two unknown") << QStringList{"--one", "--two"} << "one, two";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const Run run = RunLivrix(arguments, config_.path());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith("livrix: ") && run.err.endsWith('\n') && run.err.count('\n') == 1,
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
        QVERIFY(QDir(config_.path()).isEmpty());
    }

    // Without arguments the program goes straight to its window: with no window system to be had, it
    // stops with Qt's message about the missing platform plugin.
    void noArgumentOpensTheWindow()
    {
        const Run run = RunLivrix({}, config_.path());
        QVERIFY(run.exitStatus == QProcess::CrashExit || run.exitCode != 0);
        QVERIFY2(run.err.contains("no-such-window-system"), qPrintable(run.err));
    }

private:
    QTemporaryDir config_;
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"

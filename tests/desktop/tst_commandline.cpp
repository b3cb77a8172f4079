// The program's command line: --help and --version answer without a window system, a folder or a car
// file starts the window there, every other argument is refused with one line on standard error, and
// no argument starts the window.
#include "LivrixVersion.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The defaults stand for a run that never ended by itself: RunLivrix returns them untouched after
// a timeout, so answers and refusals fail at their NormalExit check, and opensTheWindow fails
// because err is empty.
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

// The folder a running process is in.
QString CurrentDirectoryOf(const QProcess &process)
{
    // On Linux this link leads to the process's current directory. Once the process has ended the
    // link is gone and the result is empty, which matches no expected folder.
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(process.processId())).symLinkTarget();
}

// Runs the program to its end and gathers what it left. Relative arguments resolve against
// workingDir, and configDir stands in for the user's settings folder, so the real one stays out of
// the tests.
Run RunLivrix(const QStringList &arguments, const QString &configDir, const QString &workingDir)
{
    QProcessEnvironment environment = WithoutWindowSystem();
    environment.insert("XDG_CONFIG_HOME", configDir);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDir);
    process.start(LIVRIX_PROGRAM, arguments);
    Run run;
    // False after 30 seconds, and also when the program could not be started. While waiting,
    // QProcess keeps reading both output channels, so a long help text cannot block the child on a
    // full pipe.
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone before its QProcess is destroyed.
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
    void initTestCase()
    {
        for (const QString name :
             {"cars/FERRARI.JAM", "cars/LOTUS.JAM", "cars/ferrari.bmp", "cars/notes.txt"}) {
            QVERIFY(QDir(work_.path()).mkpath(QFileInfo(name).path()));
            QFile file(work_.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // The folders whose names are not UTF-8 go by their bytes: the temporary folder's own clean-up
    // cannot name them, and would leave the whole work folder behind.
    void cleanupTestCase()
    {
        const QByteArray work = QFile::encodeName(work_.path());
        ::unlink((work + "/cars\xff/FERRARI.JAM").constData());
        for (const char *folder : {"/cars\xff", "/cars\xc3", "/twin\xff", "/twin\xef\xbf\xbd", "/here\xff"})
            ::rmdir((work + folder).constData());
    }

    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("printed");
        // The literals join at compile time, so LIVRIX_VERSION must itself be a string literal.
        // The whole output has to equal this text.
        QTest::newRow("--version") << QStringList{"--version"} << "livrix " LIVRIX_VERSION "\n";
        QTest::newRow("-v") << QStringList{"-v"} << "livrix " LIVRIX_VERSION "\n";
        QTest::newRow("--help") << QStringList{"--help"} << "help";
        QTest::newRow("-h") << QStringList{"-h"} << "help";
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, printed);
        const Run run = RunLivrix(arguments, config_.path(), work_.path());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        // The word "help" in the table is a marker, not expected output: the help text is checked
        // only for its start and for the two options.
        if (printed == "help") {
            QVERIFY2(run.out.startsWith("Usage: "), qPrintable(run.out));
            QVERIFY2(run.out.contains("--help") && run.out.contains("--version"), qPrintable(run.out));
        } else {
            QCOMPARE(run.out, printed);
        }
        // The settings folder is shared by the rows here and in refusals, so a file left by one
        // run would fail the later ones too.
        QVERIFY(QDir(config_.path()).isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // A fragment that the error line must contain, not the whole line.
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "'frobnicate'";
        // The file exists only under cars/, and the program runs one level above it, so the bare
        // name finds nothing.
        QTest::newRow("a missing file") << QStringList{"FERRARI.JAM"} << "no such file 'FERRARI.JAM'";
        QTest::newRow("a missing folder") << QStringList{"garage/"} << "no such file or folder 'garage/'";
        QTest::newRow("a file of another kind")
            << QStringList{"cars/notes.txt"} << "'cars/notes.txt' is neither";
        QTest::newRow("two files") << QStringList{"cars/FERRARI.JAM", "cars/LOTUS.JAM"} << "'cars/LOTUS.JAM'";
        // The folder exists and would open the window on its own; beside an option it is refused,
        // and no help is printed either.
        QTest::newRow("an option and a file") << QStringList{"--help", "cars"} << "'cars'";
        QTest::newRow("an empty argument") << QStringList{""} << "unexpected argument ''. Try";
        // A terminal escape in an argument is shown, not sent to the terminal.
        QTest::newRow("a second path with an escape") << QStringList{"cars", "\x1b[2J"} << "'\\x1B[2J'";
        // The doubled backslash makes the test look for the visible characters \x1B, while the
        // argument holds the single escape byte.
        QTest::newRow("an option with an escape") << QStringList{"--\x1b[2J"} << "'\\x1B[2J'";
        QTest::newRow("after --version") << QStringList{"--version", "FERRARI.JAM"} << "'FERRARI.JAM'";
        // Qt's own window-system options are not taken either: the program has none.
        QTest::newRow("-platform") << QStringList{"-platform", "xcb"} << "'platform'";
        QTest::newRow("--help-all") << QStringList{"--help-all"} << "'help-all'";
        // Refused only when nothing follows it: with a path behind it, opensTheWindow expects the
        // window.
        QTest::newRow("lone --") << QStringList{"--"} << "'--'";
        QTest::newRow("two unknown") << QStringList{"--one", "--two"} << "one, two";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const Run run = RunLivrix(arguments, config_.path(), work_.path());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        // Ending in a newline and holding exactly one means that the message is a single complete
        // line.
        QVERIFY2(run.err.startsWith("livrix: ") && run.err.endsWith('\n') && run.err.count('\n') == 1,
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
        QVERIFY2(!run.err.contains('\x1b'), qPrintable(run.err));
        QVERIFY(QDir(config_.path()).isEmpty());
    }

    // A name that is not UTF-8 has no text that names it back: "cars\xff" as a text is "cars\uFFFD",
    // which is the folder spelled with those three bytes, when there is one. Such a name is refused,
    // its odd bytes shown as escapes, never taken for the other one. The arguments (and the current
    // folder) are handed over as bytes through a shell's printf.
    void namesThatAreNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("argument"); // printf's format; empty: none, run in "cars\377"
        QTest::addColumn<QString>("named");
        QTest::newRow("a folder") << QByteArray("cars\\377") << "'cars\\xFF'";
        QTest::newRow("a folder beside its look-alike") << QByteArray("twin\\377") << "'twin\\xFF'";
        QTest::newRow("a car file in it") << QByteArray("cars\\377/FERRARI.JAM") << "'cars\\xFF/FERRARI.JAM'";
        QTest::newRow("a cut UTF-8 sequence") << QByteArray("cars\\303") << "'cars\\xC3'";
        QTest::newRow("the current folder")
            << QByteArray() << "current folder '" + work_.path() + "/cars\\xFF'";
    }
    void namesThatAreNotUtf8()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QString, named);
        const QByteArray work = QFile::encodeName(work_.path());
        for (const QByteArray &folder : {QByteArray("/cars\xff"), QByteArray("/cars\xc3"),
                                         QByteArray("/twin\xff"), QByteArray("/twin\xef\xbf\xbd")})
            ::mkdir((work + folder).constData(), 0700);
        QFile(QFile::decodeName(work + "/cars\xff/FERRARI.JAM")).open(QIODevice::WriteOnly);
        QProcess process;
        process.setProcessEnvironment(WithoutWindowSystem());
        const QString script = argument.isEmpty() ? QString("cd \"$(printf 'cars\\377')\" && exec \"$0\"")
                                                  : QString("exec \"$0\" \"$(printf '%1')\"").arg(argument);
        process.setWorkingDirectory(work_.path());
        process.start("/bin/sh", {"-c", script, LIVRIX_PROGRAM});
        QVERIFY(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY2(err.startsWith("livrix: cannot name ") && err.count('\n') == 1, qPrintable(err));
        QVERIFY2(err.contains(named + " exactly: its name is not UTF-8"), qPrintable(err));
        QVERIFY(QDir(config_.path()).isEmpty());
    }

    // The current folder matters only where Livrix starts in it or finds a relative path from it: from
    // one whose name is not UTF-8, an absolute folder still opens and --help still answers.
    void currentFolderThatIsNotUtf8_data()
    {
        QTest::addColumn<QString>("argument"); // WORK stands for the absolute path of the work folder
        QTest::addColumn<QString>("expected"); // "refused", "window" or "help"
        QTest::newRow("a relative path") << "../cars"
                                         << "refused";
        QTest::newRow("an absolute path") << "WORK/cars"
                                          << "window";
        QTest::newRow("--help") << "--help"
                                << "help";
    }
    void currentFolderThatIsNotUtf8()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        const QByteArray odd = QFile::encodeName(work_.path()) + "/here\xff";
        ::mkdir(odd.constData(), 0700);
        QProcess process;
        QProcessEnvironment environment = WithoutWindowSystem();
        environment.insert("XDG_CONFIG_HOME", config_.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work_.path());
        process.start("/bin/sh", {"-c", "cd \"$(printf 'here\\377')\" && exec \"$0\" \"$1\"", LIVRIX_PROGRAM,
                                  QString(argument).replace("WORK", work_.path())});
        QVERIFY(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (expected == "refused") {
            QCOMPARE(process.exitCode(), 2);
            QVERIFY2(err.contains("cannot name the current folder"), qPrintable(err));
        } else if (expected == "help") {
            QCOMPARE(process.exitCode(), 0);
            QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains("FILE|FOLDER"));
        } else {
            QVERIFY2(err.contains("no-such-window-system"), qPrintable(err));
        }
    }

    // Without arguments, or with a folder or car file, the program goes straight to its window: with no
    // window system to be had, it stops with Qt's message about the missing platform plugin.
    void opensTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("a JAM file") << QStringList{"cars/FERRARI.JAM"};
        QTest::newRow("a folder") << QStringList{"cars"};
        QTest::newRow("after --") << QStringList{"--", "cars/ferrari.bmp"};
    }
    void opensTheWindow()
    {
        QFETCH(QStringList, arguments);
        const Run run = RunLivrix(arguments, config_.path(), work_.path());
        // Qt normally aborts here, which counts as a crash, but a plain non-zero exit is accepted
        // too. A timeout also looks like a crash; the next check tells them apart.
        QVERIFY(run.exitStatus == QProcess::CrashExit || run.exitCode != 0);
        QVERIFY2(run.err.contains("no-such-window-system"), qPrintable(run.err));
    }

    // The running program's window lists the folder it was given (or the file's), which its file
    // selection keeps as the process's current directory.
    void runsInTheFolder_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("folder");
        QTest::newRow("relative file") << "cars/FERRARI.JAM"
                                       << "cars";
        // The @ becomes the temporary folder's path. The file on disk is ferrari.bmp, so this row
        // also needs the name to be found despite its different case.
        QTest::newRow("absolute file") << "@/cars/ferrari.BMP"
                                       << "cars";
        QTest::newRow("relative folder") << "cars/"
                                         << "cars";
        QTest::newRow("absolute folder") << "@/cars/.."
                                         << "";
    }
    void runsInTheFolder()
    {
        QFETCH(QString, argument);
        QFETCH(QString, folder);
        // A folder of its own, because this run needs a settings file and config_ has to stay
        // empty for the other tests.
        QTemporaryDir config;
        QFile settings(config.filePath("Livrix.INI"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n");
        // Closing flushes the buffered text to disk before the program starts and reads it.
        settings.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", config.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work_.path());
        process.start(LIVRIX_PROGRAM, {QString(argument).replace("@", work_.path())});
        QVERIFY(process.waitForStarted());
        // A failed check returns from the function at once, so stopping the program is left to
        // this guard. Declared after process, it is destroyed first, while the process object
        // still exists.
        const auto end = qScopeGuard([&process] {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
        });
        // For an empty folder name, cleanPath drops the trailing slash: /tmp/w/ becomes /tmp/w.
        const QString expected = QDir::cleanPath(work_.path() + "/" + folder);
        // Polls, because the program starts in work_ and changes folder only later. In the last
        // row work_ is itself the expected folder, so this can pass at once and the check after
        // the pause matters more.
        QTRY_COMPARE_WITH_TIMEOUT(CurrentDirectoryOf(process), expected, 20000);
        QTest::qWait(500); // still there once the window is up
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(CurrentDirectoryOf(process), expected);
    }

private:
    QTemporaryDir config_;
    QTemporaryDir work_;
};

// The test itself gets only a QCoreApplication and so needs no window system; just the programs it
// starts deal with one.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"

// The painter's own Windows programs, started from the main window through Wine: the sign of the slow
// first start, Convert Image, View of a JAM file, Convert All (paths given as Wine's drive Z: sees
// them), a failing program's box, a 32-bit program without a 32-bit Wine, and Wine missing. The
// converter is our own console program (tests/dos/winconv.c), installed without the run bit under
// an upper-case name. Wine works in a prefix of the test's own (WINEPREFIX), never the user's.
#include "BusySign.h"
#include "Launcher.h"
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit5.h"
#include "Unit7.h"
#include "start/ShellApi.h"
#include "start/program/WindowsCommandLine.h"
#include "start/wine/WineStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
const QString Programs = QStringLiteral(LIVRIX_TEST_PROGRAMS_DIR);

// The palette check is off but where a test turns it on: winconv's bitmaps have no palette.
const QByteArray Settings = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\nOverWrite=0\n"
                            "PaletteCheck=0\n[Extensions]\nRestriction=255\n";
const QSize WinconvBitmapSize(8, 4);
// The first start in a new prefix sets the prefix up: several seconds, more on a busy machine.
const int WineTimeoutMs = 120000;

// One of our Windows programs at `path` as a painter has it: readable, without the run bit.
QString InstallWindowsProgram(const QString &program, const QString &path)
{
    return InstallProgram(Programs + "/" + program, path, RunBit::Clear);
}

// A Linux path as a Windows program under Wine receives it.
QString OnDriveZ(QString path)
{
    return "Z:" + path.replace('/', '\\');
}

// The processes of Wine's that work in `prefix` (their WINEPREFIX), by name, ended ones left out: the
// program, Wine's server and its services.
QStringList WineProcesses(const QString &prefix)
{
    QStringList found;
    const QByteArray setting = "WINEPREFIX=" + QFile::encodeName(prefix);
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        entry.toInt(&number);
        if (!number || !ReadAll("/proc/" + entry + "/environ").split('\0').contains(setting))
            continue;
        const QByteArray stat = ReadAll("/proc/" + entry + "/stat");
        if (stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z")
            continue;
        const QByteArray commandLine = ReadAll("/proc/" + entry + "/cmdline");
        const QString program = QString::fromLocal8Bit(commandLine.left(commandLine.indexOf('\0')));
        found << program.mid(qMax(program.lastIndexOf('/'), program.lastIndexOf('\\')) + 1);
    }
    return found;
}

} // namespace

class WineProgramsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramEnvironment> environment_;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("wine").isEmpty())
            QSKIP("wine is not installed");
        environment_ = std::make_unique<ProgramEnvironment>();
        QVERIFY(environment_->IsValid());
    }
    void cleanupTestCase() { environment_.reset(); }

    // The first start in a new prefix takes seconds: Convert Image shows the busy sign until the
    // converter has ended, and then the result is there.
    void firstStartShowsTheBusySignThenConverts()
    {
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallWindowsProgram("winconv.exe", run.place.File("tools/VARNEX.EXE"));
        run.Start();
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QTRY_VERIFY_WITH_TIMEOUT(BusySign::Shown(), 5000);
        QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
        QTRY_VERIFY(!BusySign::Shown());
        // Setting the prefix up may take longer than a converter is given before the box that asks
        // whether to stop it: that time is Wine's, and no box comes.
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QCOMPARE(QImage(run.place.File("FERRARI.bmp"), "BMP").size(), WinconvBitmapSize);
    }

    // Once a Windows program has ended, Wine's server is kept for the next one: 5 s later (Wine ends
    // it 3 s after its last program) it still runs, with the program of ours that keeps it.
    void serverKeptForTheNextStart()
    {
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallWindowsProgram("winconv.exe", run.place.File("tools/VARNEX.EXE"));
        run.Start();
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
        QVERIFY(WineStart::ServerKeeperId() > 0);
        const QByteArray prefix = "WINEPREFIX=" + qgetenv("WINEPREFIX");
        QTest::qWait(5000);
        QVERIFY(::kill(WineStart::ServerKeeperId(), 0) == 0);
        bool serverRuns = false;
        for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
            const QByteArray commandLine = ReadAll("/proc/" + entry + "/cmdline");
            if (commandLine.contains("wineserver") &&
                ReadAll("/proc/" + entry + "/environ").split('\0').contains(prefix))
                serverRuns = true;
        }
        QVERIFY(serverRuns);
    }

    void viewJam()
    {
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallWindowsProgram("winconv.exe", run.place.File("tools/VARNEX.EXE"));
        run.Start();
        SelectFile("FERRARI.JAM");
        run.answerModal = [](TForm *) {}; // only the converter's end closes the wait window

        QTest::mouseClick(FileCtrls->BitBtn3->Widget(), Qt::LeftButton);

        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(QSize(ImageWidth, ImageHeight), WinconvBitmapSize);
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        QVERIFY(!QFileInfo::exists(run.place.File("lx_temp.bmp")));
        QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
    }

    // The palette check with a Windows converter (wincopy, whose car files are bitmaps in a box): the
    // copy of an 8-bit bitmap with its palette re-ordered reaches the car file in the car's palette,
    // every pixel in its colour; the user's bitmap stays as it was, and no temporary file is left.
    void paletteCheck()
    {
        QList<QRgb> palette;
        QList<QRgb> reordered;
        for (int i = 0; i < 256; ++i)
            palette << qRgb(i, 255 - i, (i * 77) & 0xFF);
        for (int i = 255; i >= 0; --i)
            reordered << palette[i];
        BitmapHeaders headers;
        headers.width = 8;
        headers.height = 4;
        headers.bits = 8;
        QByteArray indices;
        QByteArray flipped;
        for (int i = 0; i < 32; ++i) {
            indices.append(char(10 + i));
            flipped.append(char(255 - 10 - i));
        }
        const QByteArray car = AssembleBitmap(headers, palette, indices);
        const QByteArray painted = AssembleBitmap(headers, reordered, flipped);
        LivrixRun run(
            QByteArray(Settings).replace("PaletteCheck=0\n", "").replace("OverWrite=0", "OverWrite=1"),
            {{"FERRARI.JAM", car}, {"FERRARI.bmp", painted}});
        ConverterPath = InstallWindowsProgram("wincopy.exe", run.place.File("tools/VARNEX.EXE"));
        QString said;
        run.answerModal = [&said](TForm *form) {
            said = PaletteDlg->Label1->Caption();
            form->SetModalResult(form == PaletteDlg ? int(mrYes) : int(mrCancel));
        };
        run.Start();
        FileCtrls->FilterComboBox1->Pick(1);
        SelectFile("FERRARI.bmp");

        FileCtrls->BitBtn1->Click();

        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(run.place.File("FERRARI.JAM")) != car, WineTimeoutMs);
        QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QVERIFY2(said.contains("differs from the car's in 32 entries") &&
                     said.contains("nothing changes on screen"),
                 qPrintable(said));
        const QImage result(run.place.File("FERRARI.JAM"), "BMP");
        QCOMPARE(result.colorTable(), palette);
        const QImage original(run.place.File("FERRARI.bmp"), "BMP");
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(result.pixel(x, y), original.pixel(x, y));
        QCOMPARE(ReadAll(run.place.File("FERRARI.bmp")), painted);
        QStringList files = QDir(run.place.Path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, (QStringList{"FERRARI.JAM", "FERRARI.bmp"}));
    }

    // Convert All's two directories reach the batch program as Z:\ paths; this one, given no -b or
    // -j switch, fails and shows what it received.
    void convertAllGivesPathsOnDriveZ()
    {
        LivrixRun run(Settings, {{"My Car Pictures/FERRARI.JAM", "jam"}});
        const QString cars = run.place.File("My Car Pictures");
        const QString tools = run.place.File("tools");
        ConverterPath = InstallWindowsProgram("winconv.exe", tools + "/VARNEX.EXE");
        InstallWindowsProgram("winconv.exe", tools + "/lx_jb.com");
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(cars);
        run.answerModal = [](TForm *) { AboutBox2->OKButton->Click(); };

        FileCtrls->BitBtn6->Click();

        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, WineTimeoutMs);
        const QString text = run.boxes[0].text;
        const QString head = '"' + tools + "/lx_jb.com\" ended with exit status 1. Its last output:\n\n";
        QVERIFY2(text.startsWith(head), qPrintable(text));
        const QStringList lines = text.mid(head.size()).split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(SplitCommandLine(lines[0]), (QStringList{OnDriveZ(cars + "/"), OnDriveZ(tools + "/")}));
        QCOMPARE(lines[1], QString("winconv: no -b or -j destination"));
        QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
    }

    // Only what is a path here goes to drive Z:; a Windows program's own switch ("/Y") reaches it as
    // it was written.
    void switchesAreNoPaths()
    {
        LivrixRun run(Settings);
        const QString tools = run.place.File("tools");
        const QString converter = InstallWindowsProgram("winconv.exe", tools + "/VARNEX.EXE");
        run.Start();

        RunProgram(converter, "/Y " + tools + " -bnodir/X.bmp", QString(), 5);

        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, WineTimeoutMs);
        const QString text = run.boxes[0].text;
        const QString head = '"' + converter + "\" ended with exit status 2. Its last output:\n\n";
        QVERIFY2(text.startsWith(head), qPrintable(text));
        QCOMPARE(SplitCommandLine(text.mid(head.size()).split('\n').value(0)),
                 (QStringList{"/Y", OnDriveZ(tools), "-bnodir/X.bmp"}));
        QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
    }

    // A failing Windows program: its exit status and its own output, as for any program.
    void failingProgram()
    {
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallWindowsProgram("winconv.exe", run.place.File("tools/VARNEX.EXE"));
        run.Start();
        SelectFile("FERRARI.JAM");
        FileCtrls->Edit1->SetText("nodir/X.bmp");

        FileCtrls->BitBtn1->Click();

        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, WineTimeoutMs);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QCOMPARE(run.boxes[0].text, '"' + ConverterPath +
                                        "\" ended with exit status 2. Its last output:\n\n-jFERRARI.JAM "
                                        "-bnodir/X.bmp\nwinconv: cannot write nodir/X.bmp");
        QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
    }

    // Without a 32-bit Wine a 32-bit program would end with status 0 having done nothing: refused.
    void thirtyTwoBitProgramWithoutThirtyTwoBitWine()
    {
        if (!QFile::exists(Programs + "/winconv32.exe"))
            QSKIP("no 32-bit cross compiler built the 32-bit program");
        if (WineStart::HasThirtyTwoBitWine(QStandardPaths::findExecutable("wine")))
            QSKIP("this machine has a 32-bit Wine");
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallWindowsProgram("winconv32.exe", run.place.File("tools/VARNEX.EXE"));
        run.Start();
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].text, "Cannot start \"" + ConverterPath +
                                        "\": it is a 32-bit Windows program, and running it needs a 32-bit "
                                        "Wine (package wine32), which is not installed.");
        QVERIFY(WatchedProgramCount() == 0);
        QVERIFY(!QFileInfo::exists(run.place.File("FERRARI.bmp")));
    }

    // A Windows converter that hangs after asking a question: after a few seconds a box shows what it
    // asked and offers to stop it; Stop ends it, and Wine's server and services for the prefix end
    // with it.
    void hangingProgramIsStopped()
    {
        {
            LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
            ConverterPath = InstallWindowsProgram("winhang.exe", run.place.File("tools/VARNEX.EXE"));
            QString asked;
            run.answerBox = [&asked](const TBoxRequest &request) {
                if (request.type != TMsgDlgType::mtConfirmation)
                    return int(mrOk);
                asked = request.text;
                return int(mrAbort);
            };
            run.Start();
            SelectFile("FERRARI.JAM");

            FileCtrls->BitBtn1->Click();

            QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 2, WineTimeoutMs);
            QVERIFY2(asked.contains("is still running after ") &&
                         asked.contains("Its output so far:\n\nOverwrite (Y/N)?\n\n"),
                     qPrintable(asked));
            QCOMPARE(run.boxes[1].text,
                     '"' + ConverterPath + "\" was stopped. Its last output:\n\nOverwrite (Y/N)?");
            QVERIFY(WaitForStartedPrograms(WineTimeoutMs));
            // While the run lasts, Wine's server is kept for the next start, but nothing of the program.
            QTRY_VERIFY_WITH_TIMEOUT(!WineProcesses(environment_->Root() + "/wine").contains("VARNEX.EXE"),
                                     15000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(WineProcesses(environment_->Root() + "/wine"), QStringList(), 15000);
    }

    // Livrix killed while its Windows converter hangs: nothing of Wine's for it runs on.
    void killedWhileAWindowsProgramRuns()
    {
        QTemporaryDir tools;
        const QString converter = InstallWindowsProgram("winhang.exe", tools.filePath("VARNEX.EXE"));
        const QString prefix = environment_->Root() + "/wine";
        QProcess livrix;
        livrix.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        livrix.start(LIVRIX_CONVERSION_RUN, {converter});
        QVERIFY(livrix.waitForReadyRead(WineTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(WineProcesses(prefix).contains("VARNEX.EXE"), WineTimeoutMs);

        ::kill(pid_t(livrix.processId()), SIGKILL);

        QVERIFY(livrix.waitForFinished(WineTimeoutMs));
        QTRY_COMPARE_WITH_TIMEOUT(WineProcesses(prefix), QStringList(), 15000);
    }

    void wineMissing()
    {
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallWindowsProgram("winconv.exe", run.place.File("tools/VARNEX.EXE"));
        QDir().mkpath(run.place.File("bin"));
        const EnvironmentSetting path("PATH", run.place.File("bin"));
        run.Start();
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].text, "Cannot start \"" + ConverterPath +
                                        "\": it is a Windows program, and running it needs Wine (package "
                                        "wine), which is not installed.");
        QVERIFY(WatchedProgramCount() == 0);
    }
};

QTEST_MAIN(WineProgramsTest)
#include "tst_wineprograms.moc"

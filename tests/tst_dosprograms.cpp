// The painter's own DOS programs, started from the main window through DOSBox: Convert Image, Convert
// All, View of a JAM file, a failing program's box, the refusals of what DOS would cut or could not
// mount, DOSBox missing, and Livrix ending while a DOS program runs. The programs are our own small
// .COM files (tests/dos), installed without the run bit under the upper-case names a painter has.
//
// Where the scratch directory of a start lies is the program start's business; these tests look for
// it (a folder holding a batch file) under TMPDIR, XDG_RUNTIME_DIR and XDG_CACHE_HOME, which they
// point at folders of their own, as they point HOME at an empty one that must stay empty.
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit5.h"
#include "Unit7.h"
#include "base/VisibleText.h"
#include "start/dos/WaitingDosBox.h"
#include "start/program/ChildProgram.h"
#include "start/program/StartResults.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString Programs = QStringLiteral(LIVRIX_TEST_PROGRAMS_DIR);

// Both paths present, so the start-up opens no preferences; the highest limit of Convert All's
// estimate, since the temporary folders are deep. The palette check is off (fakeconv's bitmaps have
// no palette) but where a test turns it on.
const QByteArray CheckedSettings = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\nOverWrite=1\n"
                                   "[Extensions]\nRestriction=255\n";
const QByteArray Settings = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\nOverWrite=0\n"
                            "PaletteCheck=0\n[Extensions]\nRestriction=255\n";

enum Filter { JamFilter = 0, BmpFilter = 1 };

// The picture fakeconv.com writes for a -b destination.
const QSize FakeBitmapSize(8, 4);
const QString Fail3Output = QStringLiteral("fail3: cannot read the source car file");

const int DosTimeoutMs = 30000;

// One of our DOS programs at `path` as a painter has it: readable, without the run bit.
QString InstallDosProgram(const QString &program, const QString &path)
{
    return InstallProgram(Programs + "/" + program, path, RunBit::Clear);
}

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

bool DosBoxInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty();
}

// The entries of `directory` named `name` in any letter case.
QStringList EntriesInAnyCase(const QString &directory, const QString &name)
{
    QStringList found;
    for (const QString &entry : QDir(directory).entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found << entry;
    return found;
}

QStringList FilesOf(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The processes named dosbox that descend from this test.
QList<pid_t> DosBoxProcesses()
{
    QList<pid_t> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray commandLine = ReadAll("/proc/" + entry + "/cmdline");
        if (QFileInfo(QString::fromLocal8Bit(commandLine.left(commandLine.indexOf('\0')))).fileName() !=
            "dosbox")
            continue;
        for (pid_t ancestor = pid; ancestor > 1;) {
            if (ancestor == ::getpid()) {
                found << pid;
                break;
            }
            const QByteArray stat = ReadAll("/proc/" + QString::number(ancestor) + "/stat");
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            ancestor = fields.size() > 1 ? fields[1].toInt() : 0;
        }
    }
    return found;
}

// Whether a process has ended: it is gone, or only its exit status is left (a zombie, when the
// process that adopted it does not reap).
bool Gone(pid_t pid)
{
    const QByteArray stat = ReadAll("/proc/" + QString::number(pid) + "/stat");
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class DosProgramsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramEnvironment> environment_;

    QString Home() const { return environment_->Home(); }

    // The folders holding a batch file under TMPDIR, XDG_RUNTIME_DIR and XDG_CACHE_HOME: the scratch
    // directories.
    QStringList ScratchDirectories() const
    {
        QStringList found;
        for (const QString &top :
             {environment_->TemporaryFolder(), environment_->RuntimeFolder(), environment_->CacheFolder()}) {
            QDirIterator files(top, {"*.bat"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString folder = QFileInfo(files.next()).path();
                if (!found.contains(folder))
                    found << folder;
            }
        }
        return found;
    }

    // The common end of a run: every DOSBox ended, its scratch directory gone, the home untouched.
    void VerifyCleanEnd()
    {
        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QTRY_COMPARE_WITH_TIMEOUT(ScratchDirectories(), QStringList(), 5000);
        QCOMPARE(QDir(Home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    static void SkipWithoutDosBox()
    {
        if (!DosBoxInstalled())
            QSKIP("dosbox is not installed");
    }

private slots:
    void initTestCase()
    {
        environment_ = std::make_unique<ProgramEnvironment>();
        QVERIFY(environment_->IsValid());
    }
    void cleanupTestCase() { environment_.reset(); }

    // The converter writes the destination; DOSBox writes a new file in upper case, an existing one
    // under its own spelling, and the list shows the result.
    void convertImage_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination"); // typed into the destination control
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("written"); // the exact name on disk afterwards
        QTest::addColumn<QString>("tail");    // the command tail the converter received (for a JAM)
        QTest::newRow("JAM to bitmap, a new file in upper case")
            << int(JamFilter) << "FERRARI.JAM"
            << "FERRARI.bmp" << false << "FERRARI.BMP" << QString();
        QTest::newRow("bitmap to JAM") << int(BmpFilter) << "LOTUS.bmp"
                                       << "LOTUS.JAM" << false << "LOTUS.JAM"
                                       << "-bLOTUS.bmp -jLOTUS.JAM";
        QTest::newRow("bitmap to JAM, overwriting") << int(BmpFilter) << "LOTUS.bmp"
                                                    << "lotus.jam" << true << "LOTUS.JAM"
                                                    << "-bLOTUS.bmp -jlotus.jam -y";
        // A batch line would take a single "%" as the start of a variable.
        QTest::newRow("a percent sign in the name") << int(JamFilter) << "FERRARI.JAM"
                                                    << "F%1.bmp" << false << "F%1.BMP" << QString();
        QTest::newRow("an existing lower-case bitmap keeps its spelling")
            << int(JamFilter) << "FERRARI.JAM"
            << "ferrari.bmp" << true << "ferrari.bmp" << QString();
    }
    // A "%" in the converter's own name is doubled too: a single one would make the batch line run
    // VARNEX.COM, here a program that fails.
    void percentInTheConvertersName()
    {
        SkipWithoutDosBox();
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallDosProgram("fakeconv.com", run.place.File("tools/VAR%NEX.COM"));
        InstallDosProgram("fail3.com", run.place.File("tools/VARNEX.COM"));
        run.Start();
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QCOMPARE(EntriesInAnyCase(run.place.Path(), "FERRARI.BMP"), QStringList{"FERRARI.BMP"});
        VerifyCleanEnd();
    }

    void convertImage()
    {
        SkipWithoutDosBox();
        QFETCH(int, filter);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, overwrite);
        QFETCH(QString, written);
        QFETCH(QString, tail);
        QList<QPair<QString, QByteArray>> files = {{"FERRARI.JAM", "jam"}, {"LOTUS.bmp", MakeBitmap(4, 4)}};
        if (written == "ferrari.bmp" || (written == "LOTUS.JAM" && overwrite))
            files << qMakePair(written, QByteArray("old"));
        LivrixRun run(Settings, files);
        ConverterPath = InstallDosProgram("fakeconv.com", run.place.File("tools/VARNEX.COM"));
        run.Start();
        FileCtrls->FilterComboBox1->Pick(filter);
        SelectFile(source);
        if (filter == JamFilter)
            FileCtrls->Edit1->SetText(destination);
        else
            FileCtrls->ComboBox1->SetText(destination);
        FileCtrls->CheckBox1->SetChecked(overwrite);

        FileCtrls->BitBtn1->Click();

        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        const QString path = run.place.File(written);
        QCOMPARE(EntriesInAnyCase(run.place.Path(), written), QStringList{written});
        if (tail.isNull()) {
            const QImage picture(path, "BMP");
            QCOMPARE(picture.size(), FakeBitmapSize);
        } else {
            const QByteArray content = ReadAll(path);
            QVERIFY2(content.startsWith("FAKEJAM "), content.constData());
            QCOMPARE(QString::fromLatin1(content.mid(8)).trimmed(), tail);
        }
        // The shown list, read again, holds the result under its name on disk.
        FileCtrls->FilterComboBox1->Pick(filter == JamFilter ? int(BmpFilter) : int(JamFilter));
        QVERIFY2(FileCtrls->FileListBox1->Items().contains(written),
                 qPrintable(FileCtrls->FileListBox1->Items().join(", ")));
        VerifyCleanEnd();
    }

    // The palette check with a DOS converter (copyconv, whose car files are bitmaps in a box): the
    // car's palette bitmap and the copy are 8.3 names in the folder DOS sees as C:; the copy of a
    // 24-bit bitmap reaches the car file in the car's palette, every pixel in its colour; the
    // user's bitmap stays as it was, and no temporary file is left.
    void paletteCheck()
    {
        SkipWithoutDosBox();
        QList<QRgb> palette;
        for (int i = 0; i < 256; ++i)
            palette << qRgb(i, 255 - i, (i * 77) & 0xFF);
        const int width = 8;
        const int height = 4;
        BitmapHeaders headers;
        headers.width = width;
        headers.height = height;
        headers.bits = 8;
        QByteArray indices;
        QByteArray colours;
        for (int i = 0; i < width * height; ++i) {
            const int entry = 10 + i;
            indices.append(char(entry));
            colours.append(char(qBlue(palette[entry])))
                .append(char(qGreen(palette[entry])))
                .append(char(qRed(palette[entry])));
        }
        const QByteArray car = AssembleBitmap(headers, palette, indices);
        headers.bits = 24;
        const QByteArray painted = AssembleBitmap(headers, {}, colours);
        LivrixRun run(CheckedSettings, {{"FERRARI.JAM", car}, {"FERRARI.bmp", painted}});
        ConverterPath = InstallDosProgram("copyconv.com", run.place.File("tools/VARNEX.COM"));
        QString said;
        run.answerModal = [&said](TForm *form) {
            said = PaletteDlg->Label1->Caption();
            form->SetModalResult(form == PaletteDlg ? int(mrYes) : int(mrCancel));
        };
        run.Start();
        FileCtrls->FilterComboBox1->Pick(BmpFilter);
        SelectFile("FERRARI.bmp");

        FileCtrls->BitBtn1->Click();

        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(run.place.File("FERRARI.JAM")) != car, DosTimeoutMs);
        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QVERIFY2(said.contains("FERRARI.bmp is a 24-bit bitmap") &&
                     said.contains("nothing changes on screen"),
                 qPrintable(said));
        const QImage result(run.place.File("FERRARI.JAM"), "BMP");
        QCOMPARE(result.format(), QImage::Format_Indexed8);
        QCOMPARE(result.colorTable().mid(0, 256), palette);
        const QImage original(run.place.File("FERRARI.bmp"), "BMP");
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(result.pixel(x, y), original.pixel(x, y));
        QCOMPARE(ReadAll(run.place.File("FERRARI.bmp")), painted);
        QCOMPARE(FilesOf(run.place.Path()), (QStringList{"FERRARI.JAM", "FERRARI.bmp"}));
        VerifyCleanEnd();
    }

    // The batch program gets the car directory and the converter's directory as drive letters.
    void convertAll_data()
    {
        QTest::addColumn<QString>("toolFolder");
        QTest::addColumn<bool>("throughLink"); // the car directory opened through a symbolic link
        QTest::addColumn<QString>("tail");
        QTest::newRow("the converter in a directory of its own")
            << "Converter Programs" << false << "C:\\ D:\\";
        QTest::newRow("the converter in the car directory") << "My Car Pictures" << false << "C:\\ C:\\";
        QTest::newRow("the car directory through a link") << "Converter Programs" << true << "C:\\ D:\\";
    }
    void convertAll()
    {
        SkipWithoutDosBox();
        QFETCH(QString, toolFolder);
        QFETCH(bool, throughLink);
        QFETCH(QString, tail);
        LivrixRun run(Settings, {{"My Car Pictures/FERRARI.JAM", "jam"}});
        const QString cars = run.place.File("My Car Pictures");
        const QString link = run.place.File("Cars");
        QVERIFY(QFile::link(cars, link));
        const QString tools = run.place.File(toolFolder);
        ConverterPath = InstallDosProgram("fakeconv.com", tools + "/VARNEX.COM");
        InstallDosProgram("fakebat.com", tools + "/lx_jb.com");
        InstallDosProgram("fakebat.com", tools + "/lx_bj.com");
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(throughLink ? link : cars);
        run.answerModal = [](TForm *) { AboutBox2->OKButton->Click(); };

        FileCtrls->BitBtn6->Click();

        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        const QStringList marker = EntriesInAnyCase(cars, "BATCH.TXT");
        QVERIFY2(marker.size() == 1, qPrintable(FilesOf(cars).join(", ")));
        QCOMPARE(QString::fromLatin1(ReadAll(cars + "/" + marker[0])).trimmed(), tail);
        VerifyCleanEnd();
    }

    // View of a JAM file: the converter writes LX_TEMP.BMP, the viewer shows it and its Close deletes
    // it; a file of that name that is the user's is never touched, and nothing starts.
    void viewJam_data()
    {
        QTest::addColumn<QString>("usersOwn"); // the user's file of the temporary bitmap's name
        QTest::newRow("no file of the user's") << QString();
        QTest::newRow("the user's LX_TEMP.BMP") << "LX_TEMP.BMP";
        QTest::newRow("the user's lx_temp.bmp") << "lx_temp.bmp";
    }
    void viewJam()
    {
        SkipWithoutDosBox();
        QFETCH(QString, usersOwn);
        const QByteArray mine = MakeBitmap(3, 5, 0x00ff00);
        QList<QPair<QString, QByteArray>> files = {{"FERRARI.JAM", "jam"}};
        if (!usersOwn.isEmpty())
            files << qMakePair(usersOwn, mine);
        LivrixRun run(Settings, files);
        ConverterPath = InstallDosProgram("fakeconv.com", run.place.File("tools/VARNEX.COM"));
        run.Start();
        SelectFile("FERRARI.JAM");
        run.answerModal = [](TForm *) {}; // only the converter's end closes the wait window

        ClickView();

        if (!usersOwn.isEmpty()) {
            QCOMPARE(run.boxes.size(), 1);
            QVERIFY2(run.boxes[0].text.contains("Rename or remove it"), qPrintable(run.boxes[0].text));
            QVERIFY(run.modals.isEmpty());
            QVERIFY(!Form1->Window()->isVisible());
            QCOMPARE(ReadAll(run.place.File(usersOwn)), mine);
            QCOMPARE(FilesOf(run.place.Path()), (QStringList{"FERRARI.JAM", usersOwn}));
            VerifyCleanEnd();
            return;
        }
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QCOMPARE(run.modals, QList<TForm *>{AboutBox});
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("FERRARI.JAM"));
        QCOMPARE(QSize(ImageWidth, ImageHeight), FakeBitmapSize);
        QCOMPARE(EntriesInAnyCase(run.place.Path(), "lx_temp.bmp"), QStringList{"LX_TEMP.BMP"});
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        QCOMPARE(EntriesInAnyCase(run.place.Path(), "lx_temp.bmp"), QStringList());
        QCOMPARE(FilesOf(run.place.Path()), QStringList{"FERRARI.JAM"});
        VerifyCleanEnd();
    }

    // A DOS program that fails: its errorlevel and its own output, as for any program.
    void failingProgram_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("Convert Image") << false;
        QTest::newRow("View") << true;
    }
    void failingProgram()
    {
        SkipWithoutDosBox();
        QFETCH(bool, view);
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallDosProgram("fail3.com", run.place.File("tools/VARNEX.COM"));
        run.Start();
        SelectFile("FERRARI.JAM");
        run.answerModal = [](TForm *) {};

        if (view)
            ClickView();
        else
            FileCtrls->BitBtn1->Click();

        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, DosTimeoutMs);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QCOMPARE(run.boxes[0].text,
                 '"' + ConverterPath + "\" ended with exit status 3. Its last output:\n\n" + Fail3Output);
        if (view)
            QVERIFY(!Form1->Window()->isVisible());
        QCOMPARE(FilesOf(run.place.Path()), QStringList{"FERRARI.JAM"});
        VerifyCleanEnd();
    }

    // What DOS would cut or DOSBox could not mount is refused before anything starts, with a box that
    // names the program and says why; no file changes.
    void refusals_data()
    {
        QTest::addColumn<QString>("program");    // the converter's file name
        QTest::addColumn<QString>("toolFolder"); // the converter's directory, in the place
        QTest::addColumn<QString>("carFolder");  // the shown directory, in the place
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination"); // typed; a null text keeps the proposal
        QTest::addColumn<QStringList>("why");     // parts of the box's text

        // 14 folders of 8.3 names and a name: every part fits DOS, the whole tail does not.
        const QString deep = QString("AAAAAAAA\\").repeated(14) + "OUT.BMP";
        QTest::newRow("a destination longer than 8.3")
            << "VARNEX.COM"
            << "tools"
            << "cars"
            << "FERRARI.JAM"
            << "WILLIAMS12.bmp" << QStringList{"WILLIAMS12.bmp", "8.3"};
        QTest::newRow("a source longer than 8.3") << "VARNEX.COM"
                                                  << "tools"
                                                  << "cars"
                                                  << "WILLIAMS12.JAM"
                                                  << "W12.bmp" << QStringList{"WILLIAMS12.JAM", "8.3"};
        QTest::newRow("a tail longer than 126 bytes") << "VARNEX.COM"
                                                      << "tools"
                                                      << "cars"
                                                      << "FERRARI.JAM" << deep << QStringList{"126"};
        QTest::newRow("a program name longer than 8.3") << "CONVERTER.COM"
                                                        << "tools"
                                                        << "cars"
                                                        << "FERRARI.JAM" << QString() << QStringList{"8.3"};
        QTest::newRow("a quote in the car directory")
            << "VARNEX.COM"
            << "tools"
            << "my \"best\" cars"
            << "FERRARI.JAM" << QString() << QStringList{"my \"best\" cars"};
        QTest::newRow("a line break in the car directory")
            << "VARNEX.COM"
            << "tools"
            << "cars\nmount f /"
            << "FERRARI.JAM" << QString() << QStringList{"control character"};
        QTest::newRow("a line break in the converter's directory")
            << "VARNEX.COM"
            << "tools\nmd pwned"
            << "cars"
            << "FERRARI.JAM" << QString() << QStringList{"control character"};
        QTest::newRow("a quote in the converter's directory")
            << "VARNEX.COM"
            << "the \"tools\""
            << "cars"
            << "FERRARI.JAM" << QString() << QStringList{"the \"tools\""};
    }
    void refusals()
    {
        QFETCH(QString, program);
        QFETCH(QString, toolFolder);
        QFETCH(QString, carFolder);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QStringList, why);
        const QByteArray williams = MakeBitmap(5, 5, 0x0000ff);
        LivrixRun run(Settings, {{carFolder + "/" + source, "jam"}, {carFolder + "/WILLIAMS.BMP", williams}});
        const QString cars = run.place.File(carFolder);
        ConverterPath = InstallDosProgram("fakeconv.com", run.place.File(toolFolder + "/" + program));
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(cars);
        SelectFile(source);
        if (!destination.isNull())
            FileCtrls->Edit1->SetText(destination);
        const QStringList before = FilesOf(cars);

        FileCtrls->BitBtn1->Click();

        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QVERIFY2(run.boxes[0].text.startsWith("Cannot start \"" + VisibleText(ConverterPath) + "\": "),
                 qPrintable(run.boxes[0].text));
        for (const QString &part : why)
            QVERIFY2(run.boxes[0].text.contains(part), qPrintable(run.boxes[0].text));
        QVERIFY(DosBoxProcesses().isEmpty());
        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QCOMPARE(FilesOf(cars), before);
        QCOMPARE(ReadAll(cars + "/WILLIAMS.BMP"), williams);
        QCOMPARE(run.boxes.size(), 1);
        VerifyCleanEnd();
    }

    // DOSBox ended before the program did (here by SIGTERM, which DOSBox answers by exiting with 0):
    // no errorlevel was recorded, and the box says so instead of reporting a success.
    void programEndedBeforeItFinished()
    {
        SkipWithoutDosBox();
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallDosProgram("forever.com", run.place.File("tools/VARNEX.COM"));
        run.Start();
        SelectFile("FERRARI.JAM");
        FileCtrls->BitBtn1->Click();
        QTRY_VERIFY_WITH_TIMEOUT(!EntriesInAnyCase(run.place.Path(), "RUNNING.TXT").isEmpty(), DosTimeoutMs);
        const QList<pid_t> dosbox = DosBoxProcesses();
        QCOMPARE(dosbox.size(), 1);

        ::kill(dosbox[0], SIGTERM);

        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, DosTimeoutMs);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QCOMPARE(run.boxes[0].text, '"' + ConverterPath + "\" ended before it finished.");
        VerifyCleanEnd();
    }

    // A DOS program of ours (one that never ends) as the bitmap editor, started on `bitmap` as the
    // user does: BMP Files, the bitmap selected, "Start BMP-Editor".
    static void StartTheDosEditorOn(LivrixRun &run, const QString &bitmap)
    {
        EditorPath = InstallDosProgram("forever.com", run.place.File("tools/EDITOR.COM"));
        run.Start();
        FileCtrls->FilterComboBox1->Pick(int(BmpFilter));
        SelectFile(bitmap);
        FileCtrls->BitBtn2->Click();
    }

    // A DOS bitmap editor is the user's to work with: it gets a DOSBox window (SDL's real video
    // driver, not the dummy one), the bitmap's directory as C: and the bitmap as C:\NAME.BMP.
    void dosEditorIsInteractive()
    {
        SkipWithoutDosBox();
        LivrixRun run(Settings, {{"FERRARI.BMP", MakeBitmap(4, 4)}});
        StartTheDosEditorOn(run, "FERRARI.BMP");

        QTRY_VERIFY_WITH_TIMEOUT(!EntriesInAnyCase(run.place.Path(), "RUNNING.TXT").isEmpty(), DosTimeoutMs);
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        const QList<pid_t> dosbox = DosBoxProcesses();
        QCOMPARE(dosbox.size(), 1);
        const QList<QByteArray> environment = ReadAll(QString("/proc/%1/environ").arg(dosbox[0])).split('\0');
        QVERIFY(!environment.contains("SDL_VIDEODRIVER=dummy"));
        const QStringList scratches = ScratchDirectories();
        QCOMPARE(scratches.size(), 1);
        // The batch file that runs the program (beside the one that records a failure's errorlevel).
        const QStringList batch = QDir(scratches[0]).entryList({"RUN.BAT"}, QDir::Files);
        QCOMPARE(batch.size(), 1);
        const QByteArray lines = ReadAll(scratches[0] + "/" + batch[0]);
        QVERIFY2(lines.contains("D:\\EDITOR.COM C:\\FERRARI.BMP\r\n"), lines.left(200).constData());
        ::kill(dosbox[0], SIGTERM);
        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        VerifyCleanEnd();
    }

    // A bitmap whose name DOS cannot hold would reach the editor as WILLIAMS~1.BMP, another name:
    // the start is refused with a box that names the file.
    void dosEditorRefusesALongBitmapName()
    {
        SkipWithoutDosBox();
        LivrixRun run(Settings, {{"WILLIAMS12.BMP", MakeBitmap(4, 4)}});
        StartTheDosEditorOn(run, "WILLIAMS12.BMP");

        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QVERIFY2(run.boxes[0].text.startsWith("Cannot start \"" + EditorPath + "\": "),
                 qPrintable(BoxTexts(run)));
        QVERIFY2(run.boxes[0].text.contains("WILLIAMS12.BMP") && run.boxes[0].text.contains("8.3"),
                 qPrintable(BoxTexts(run)));
        QVERIFY(DosBoxProcesses().isEmpty());
        VerifyCleanEnd();
    }

    // DOSBox that fails itself (here a stand-in that cannot open its display) records nothing; the box
    // says that the program did not finish and shows what DOSBox said.
    void dosBoxItselfFails()
    {
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallDosProgram("fakeconv.com", run.place.File("tools/VARNEX.COM"));
        const QString dosbox = run.place.File("bin/dosbox");
        QDir().mkpath(run.place.File("bin"));
        QFile script(dosbox);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'Exit to error: Could not initialize video' >&2\nexit 1\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const EnvironmentSetting path("PATH", run.place.File("bin"));
        run.Start();
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].text, '"' + ConverterPath +
                                        "\" ended before it finished. Its last output:\n\n"
                                        "Exit to error: Could not initialize video");
        VerifyCleanEnd();
    }

    // Without DOSBox on PATH the box says what to install, for each command that starts the converter.
    void dosBoxMissing_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("Convert Image") << false;
        QTest::newRow("View") << true;
    }
    void dosBoxMissing()
    {
        QFETCH(bool, view);
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallDosProgram("fakeconv.com", run.place.File("tools/VARNEX.COM"));
        QDir().mkpath(run.place.File("bin"));
        const EnvironmentSetting path("PATH", run.place.File("bin"));
        run.Start();
        SelectFile("FERRARI.JAM");
        run.answerModal = [](TForm *) {};

        if (view)
            ClickView();
        else
            FileCtrls->BitBtn1->Click();

        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QCOMPARE(run.boxes[0].text, "Cannot start \"" + ConverterPath +
                                        "\": it is a DOS program, and running it needs DOSBox (package "
                                        "dosbox), which is not installed.");
        QVERIFY(run.modals.isEmpty());
        QCOMPARE(FilesOf(run.place.Path()), QStringList{"FERRARI.JAM"});
        VerifyCleanEnd();
    }

    // Convert Image of FERRARI.JAM with fakeconv.com as the converter, in `cars` (the place when empty).
    static void ConvertFerrari(LivrixRun &run, const QString &cars = QString())
    {
        ConverterPath = InstallDosProgram("fakeconv.com", run.place.File("tools/VARNEX.COM"));
        run.Start();
        if (!cars.isEmpty())
            FileCtrls->DirectoryListBox1->SetDirectory(cars);
        SelectFile("FERRARI.JAM");
        FileCtrls->BitBtn1->Click();
        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
    }

    // The scratch folder comes from the environment, and its path is written into DOSBox's start-up
    // commands: a line break in TMPDIR must not become a command of its own, nor a quote end the
    // name. The runtime directory is preferred; a TMPDIR unfit for a drive refuses the start.
    void hostileScratchFolder_data()
    {
        QTest::addColumn<QByteArray>("tmpName");    // TMPDIR, in the place's tmp folder
        QTest::addColumn<bool>("runtimeDirectory"); // XDG_RUNTIME_DIR set (a private folder)
        QTest::addColumn<QString>("why");           // part of the refusal; empty: it converts
        const QByteArray injected = "x\nECHO PWN>C:\\PWN.TXT\nMOUNT F /\nREM ";
        QTest::newRow("a line break in TMPDIR") << injected << false << "control character";
        QTest::newRow("a quote in TMPDIR")
            << QByteArray("x\" >NUL\nECHO PWN>C:\\PWN.TXT\nREM \"") << false << "double quote";
        QTest::newRow("a quote alone in TMPDIR") << QByteArray("a\"b") << false << "double quote";
        QTest::newRow("a line break in TMPDIR, a runtime directory set") << injected << true << QString();
        QTest::newRow("a percent sign in TMPDIR") << QByteArray("a%PATH%b") << false << QString();
        QTest::newRow("a TMPDIR that is not UTF-8") << QByteArray("tmp\xff") << false << "not UTF-8";
    }
    void hostileScratchFolder()
    {
        SkipWithoutDosBox();
        QFETCH(QByteArray, tmpName);
        QFETCH(bool, runtimeDirectory);
        QFETCH(QString, why);
        const QByteArray tmp = QFile::encodeName(environment_->TemporaryFolder()) + "/" + tmpName;
        // A name that is not UTF-8 is made as its bytes, beside the folder its text would name.
        const bool utf8 = QByteArrayView(tmpName).isValidUtf8();
        QVERIFY(utf8 ? QDir().mkpath(QFile::decodeName(tmp)) : ::mkdir(tmp.constData(), 0700) == 0);
        if (!utf8)
            QVERIFY(QDir().mkpath(QFile::decodeName(tmp)));
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        const EnvironmentSetting tmpdir("TMPDIR", tmp);
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR",
                                         runtimeDirectory ? environment_->RuntimeFolder() : "");

        ConvertFerrari(run);

        QCOMPARE(EntriesInAnyCase(run.place.Path(), "PWN.TXT"), QStringList());
        QVERIFY(!QFileInfo::exists(environment_->Root() + "/PWN.TXT"));
        if (why.isEmpty()) {
            QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
            QCOMPARE(EntriesInAnyCase(run.place.Path(), "FERRARI.BMP"), QStringList{"FERRARI.BMP"});
        } else {
            QCOMPARE(run.boxes.size(), 1);
            QVERIFY2(run.boxes[0].text.contains("TMPDIR") && run.boxes[0].text.contains(why),
                     qPrintable(BoxTexts(run)));
            QCOMPARE(FilesOf(run.place.Path()), QStringList{"FERRARI.JAM"});
        }
        VerifyCleanEnd();
        QDir(environment_->TemporaryFolder() + "/" + QFile::decodeName(tmpName.split('/').first()))
            .removeRecursively();
        ::rmdir(tmp.constData());
    }

    // A TMPDIR that names no folder: the refusal names it, as the user set it.
    void missingScratchFolder()
    {
        SkipWithoutDosBox();
        const QString gone = environment_->TemporaryFolder() + "/gone";
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        const EnvironmentSetting tmpdir("TMPDIR", QFile::encodeName(gone));
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", "");

        ConvertFerrari(run);

        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].text, "Cannot start \"" + ConverterPath + "\": the folder " + gone +
                                        " for its scratch directory (from TMPDIR) does not exist.");
        QVERIFY(DosBoxProcesses().isEmpty());
        QCOMPARE(FilesOf(run.place.Path()), QStringList{"FERRARI.JAM"});
        VerifyCleanEnd();
    }

    // The runtime directory is taken only when it is the user's private folder, and its path is
    // checked as TMPDIR's is.
    void hostileRuntimeDirectory_data()
    {
        QTest::addColumn<QString>("name"); // in the place's run folder
        QTest::addColumn<bool>("open");    // others may enter and write it
        QTest::addColumn<QString>("why");  // part of the refusal; empty: it converts
        QTest::newRow("a line break") << "r\nECHO PWN>C:\\PWN.TXT\nREM " << false << "control character";
        QTest::newRow("a line break, open to others: TMPDIR is used")
            << "r\nECHO PWN>C:\\PWN.TXT\nREM " << true << QString();
        QTest::newRow("open to others: TMPDIR is used") << "shared" << true << QString();
    }
    void hostileRuntimeDirectory()
    {
        SkipWithoutDosBox();
        QFETCH(QString, name);
        QFETCH(bool, open);
        QFETCH(QString, why);
        const QString runtime = environment_->RuntimeFolder() + "/" + name;
        QVERIFY(QDir().mkpath(runtime));
        const QFileDevice::Permissions own =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QVERIFY(QFile::setPermissions(runtime, open ? own | QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                          QFileDevice::ExeOther
                                                    : own));
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        const EnvironmentSetting runtimeDirectory("XDG_RUNTIME_DIR", runtime);

        ConvertFerrari(run);

        QCOMPARE(EntriesInAnyCase(run.place.Path(), "PWN.TXT"), QStringList());
        if (why.isEmpty()) {
            QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
            QCOMPARE(EntriesInAnyCase(run.place.Path(), "FERRARI.BMP"), QStringList{"FERRARI.BMP"});
        } else {
            QCOMPARE(run.boxes.size(), 1);
            QVERIFY2(run.boxes[0].text.contains("XDG_RUNTIME_DIR") && run.boxes[0].text.contains(why),
                     qPrintable(BoxTexts(run)));
        }
        QCOMPARE(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        VerifyCleanEnd();
        QVERIFY(QDir(runtime).removeRecursively());
    }

    // A folder deeper than DOSBox takes in a mount line (239 bytes crash it) is mounted through a
    // short link, and the converter writes into it; a scratch folder that deep is refused first.
    void deepFolders_data()
    {
        QTest::addColumn<bool>("deepCars");
        QTest::addColumn<bool>("deepTools");
        QTest::addColumn<bool>("deepTmp");
        QTest::newRow("a deep car folder") << true << false << false;
        QTest::newRow("a deep converter's folder") << false << true << false;
        QTest::newRow("both deep") << true << true << false;
        QTest::newRow("a deep scratch folder") << false << false << true;
    }
    void deepFolders()
    {
        SkipWithoutDosBox();
        QFETCH(bool, deepCars);
        QFETCH(bool, deepTools);
        QFETCH(bool, deepTmp);
        // 30 folders of 9 bytes each: deeper than DOSBox takes from wherever the place lies.
        const QString deep = QString("/DEEPDIR8").repeated(30);
        const QString tmp = environment_->TemporaryFolder() + (deepTmp ? deep : QString());
        QVERIFY(QDir().mkpath(tmp));
        const QString carFolder = deepCars ? "cars" + deep : "cars";
        LivrixRun run(Settings, {{carFolder + "/FERRARI.JAM", "jam"}});
        const EnvironmentSetting tmpdir("TMPDIR", tmp);
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", "");
        const QString cars = run.place.File(carFolder);
        QVERIFY(QFile::encodeName(cars).size() >= 239 || !deepCars);
        ConverterPath = InstallDosProgram(
            "fakeconv.com", run.place.File((deepTools ? "tools" + deep : QString("tools")) + "/VARNEX.COM"));
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(cars);
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        if (deepTmp) {
            QCOMPARE(run.boxes.size(), 1);
            QVERIFY2(
                run.boxes[0].text.startsWith("Cannot start \"" + ConverterPath + "\": the folder " + tmp),
                qPrintable(BoxTexts(run)));
            QVERIFY2(run.boxes[0].text.contains("TMPDIR") && run.boxes[0].text.contains("bytes long"),
                     qPrintable(BoxTexts(run)));
            QVERIFY(DosBoxProcesses().isEmpty());
            QCOMPARE(FilesOf(cars), QStringList{"FERRARI.JAM"});
        } else {
            QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
            QCOMPARE(EntriesInAnyCase(cars, "FERRARI.BMP"), QStringList{"FERRARI.BMP"});
        }
        VerifyCleanEnd();
        QDir(environment_->Root() + "/tmp/DEEPDIR8").removeRecursively();
    }

    // What the clean-up of abandoned scratch directories finds in the scratch folders may be planted:
    // a link named like a scratch directory, or a link inside one, leading to the user's files. It
    // removes only real private directories of the user's own and never follows a link: the files
    // the links lead to stay. The scratch folder is the runtime directory, or TMPDIR without one.
    void cleanUpFollowsNoLink_data()
    {
        QTest::addColumn<bool>("runtimeDirectory");
        QTest::newRow("in the runtime directory") << true;
        QTest::newRow("in TMPDIR") << false;
    }
    void cleanUpFollowsNoLink()
    {
        SkipWithoutDosBox();
        QFETCH(bool, runtimeDirectory);
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR",
                                         runtimeDirectory ? environment_->RuntimeFolder() : QString());
        const QString victim = environment_->Root() + "/victim";
        QVERIFY(QDir().mkpath(victim + "/inner"));
        WriteFile(victim + "/KEEP.TXT", "mine");
        WriteFile(victim + "/inner/KEEP.TXT", "mine too");
        const QString uid = QString::number(::geteuid());
        QStringList planted;
        QStringList abandoned;
        for (const QString &folder : {environment_->TemporaryFolder(), environment_->RuntimeFolder()}) {
            QVERIFY(QDir().mkpath(folder + "/dos-scratch-" + uid));
            QVERIFY(QFile::setPermissions(folder + "/dos-scratch-" + uid, QFileDevice::ReadOwner |
                                                                              QFileDevice::WriteOwner |
                                                                              QFileDevice::ExeOwner));
            planted << folder + "/dos-scratch-" + uid + "/ABC123"
                    << folder + "/dos-scratch-" + uid + "-ABC123";
            const QString real = folder + "/dos-scratch-" + uid + "-XYZ789";
            QVERIFY(QDir().mkpath(real + "/sub"));
            QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
            planted << real + "/C" << real + "/sub/D";
            abandoned << real;
        }
        for (const QString &link : planted)
            QVERIFY2(QFile::link(victim, link), qPrintable(link));
        // Older than the minute a start is given to write its record.
        const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        for (const QString &entry : planted + abandoned)
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(entry).constData(), old, AT_SYMLINK_NOFOLLOW),
                     0);
        for (const QString &entry : abandoned + QStringList{victim})
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(entry).constData(), old, 0), 0);

        {
            LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
            ConvertFerrari(run);
            QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        }

        QCOMPARE(ReadAll(victim + "/KEEP.TXT"), QByteArray("mine"));
        QCOMPARE(ReadAll(victim + "/inner/KEEP.TXT"), QByteArray("mine too"));
        // Only the scratch folder in use is cleaned up; the other keeps its abandoned directory.
        QCOMPARE(QFileInfo::exists(abandoned[1]), !runtimeDirectory);
        QCOMPARE(QFileInfo::exists(abandoned[0]), runtimeDirectory);
        for (const QString &folder : {environment_->TemporaryFolder(), environment_->RuntimeFolder()})
            for (const QString &name :
                 QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                QVERIFY(QFile::remove(folder + "/" + name) || QDir(folder + "/" + name).removeRecursively());
        VerifyCleanEnd();
    }

    // The shared temporary folder may hold, under the name Livrix once used for its scratch folder,
    // something that is not the user's private folder (another user's folder, a link, an open one):
    // a start makes a fresh private directory of its own and goes on.
    void takenScratchName_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a link") << "link";
        QTest::newRow("a folder others may write") << "open";
        QTest::newRow("a file") << "file";
    }
    void takenScratchName()
    {
        SkipWithoutDosBox();
        QFETCH(QString, what);
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", "");
        const QString taken = environment_->Root() + "/tmp/dos-scratch-" + QString::number(::geteuid());
        if (what == "link") {
            QVERIFY(QFile::link(environment_->Home(), taken));
        } else if (what == "open") {
            QVERIFY(QDir().mkpath(taken));
            QVERIFY(QFile::setPermissions(taken, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                                     QFileDevice::ExeOther | QFileDevice::ReadOther));
        } else {
            WriteFile(taken, "not a folder");
        }
        {
            LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
            ConvertFerrari(run);
            QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
            QCOMPARE(EntriesInAnyCase(run.place.Path(), "FERRARI.BMP"), QStringList{"FERRARI.BMP"});
        }
        QVERIFY(QFile::remove(taken) || QDir(taken).removeRecursively());
        VerifyCleanEnd();
    }

    // A program whose output fills the scratch drive's file system ends with nothing recorded: the box
    // says that there was no room to record its results, not that it ended before it finished. Only
    // where a small file system of the test's own is mounted (LIVRIX_TEST_SMALL_FOLDER, see the test
    // list), since this one must not fill a real disk.
    void fullScratchFileSystem()
    {
        SkipWithoutDosBox();
        const QByteArray small = qgetenv("LIVRIX_TEST_SMALL_FOLDER");
        if (small.isEmpty())
            QSKIP("no small file system of the test's own (LIVRIX_TEST_SMALL_FOLDER)");
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        const EnvironmentSetting tmpdir("TMPDIR", small);
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", small);
        ConverterPath = InstallDosProgram("flood.com", run.place.File("tools/VARNEX.COM"));
        run.Start();
        SelectFile("FERRARI.JAM");

        FileCtrls->BitBtn1->Click();

        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QCOMPARE(run.boxes.size(), 1);
        const QString expected = '"' + ConverterPath + "\" ended, but there was no room left in " +
                                 QFile::decodeName(small) + " to record its results.";
        QVERIFY2(run.boxes[0].text.startsWith(expected), qPrintable(BoxTexts(run)));
        // The DOSBox kept ready has its own folder there until it ends.
        WaitingDosBox::End();
        QCOMPARE(QDir(QFile::decodeName(small)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // DOS sees one name where Linux has two: a start that would hand a DOS program a name that the
    // folder holds in two letter cases, or let it write one, is refused with a box naming both, and
    // nothing starts.
    void letterCaseTwins_data()
    {
        QTest::addColumn<QString>("command");   // convert, view, convertAll or editor
        QTest::addColumn<QStringList>("files"); // in the place beside FERRARI.JAM; tools/ for the tools
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination"); // typed; empty keeps the proposal
        QTest::addColumn<QStringList>("twins");   // named in the box
        QTest::newRow("the source") << "convert" << QStringList{"A.JAM", "a.jam"} << "A.JAM"
                                    << "A.BMP" << QStringList{"A.JAM", "a.jam"};
        QTest::newRow("the destination") << "convert" << QStringList{"B.BMP", "b.bmp"} << "FERRARI.JAM"
                                         << "b.bmp" << QStringList{"B.BMP", "b.bmp"};
        QTest::newRow("View") << "view" << QStringList{"A.JAM", "a.jam"} << "a.jam" << QString()
                              << QStringList{"A.JAM", "a.jam"};
        QTest::newRow("Convert All, a car file")
            << "convertAll" << QStringList{"Lotus.jam", "LOTUS.JAM"} << QString() << QString()
            << QStringList{"LOTUS.JAM", "Lotus.jam"};
        QTest::newRow("Convert All, a car's bitmap")
            << "convertAll" << QStringList{"LOTUS.BMP", "lotus.bmp"} << QString() << QString()
            << QStringList{"LOTUS.BMP", "lotus.bmp"};
        QTest::newRow("the bitmap editor's bitmap") << "editor" << QStringList{"A.BMP", "a.bmp"} << "a.bmp"
                                                    << QString() << QStringList{"A.BMP", "a.bmp"};
        QTest::newRow("the converter itself")
            << "convert" << QStringList{"tools/varnex.com"} << "FERRARI.JAM" << QString()
            << QStringList{"tools/VARNEX.COM", "tools/varnex.com"};
    }
    void letterCaseTwins()
    {
        SkipWithoutDosBox();
        QFETCH(QString, command);
        QFETCH(QStringList, files);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QStringList, twins);
        QList<QPair<QString, QByteArray>> content = {{"FERRARI.JAM", "jam"}};
        for (const QString &file : files)
            content << qMakePair(file, file.endsWith("bmp", Qt::CaseInsensitive) ? MakeBitmap(2, 2) : "jam");
        LivrixRun run(Settings, content);
        const QString tools = run.place.File("tools");
        ConverterPath = InstallDosProgram("fakeconv.com", tools + "/VARNEX.COM");
        InstallDosProgram("fakebat.com", tools + "/lx_jb.com");
        EditorPath = InstallDosProgram("fakeconv.com", tools + "/EDITOR.COM");
        run.Start();
        run.answerModal = [](TForm *form) {
            if (form == AboutBox2)
                AboutBox2->OKButton->Click();
        };
        const QStringList before = FilesOf(run.place.Path());
        if (command == "editor")
            FileCtrls->FilterComboBox1->Pick(int(BmpFilter));
        if (!source.isEmpty())
            SelectFile(source);
        if (!destination.isEmpty())
            FileCtrls->Edit1->SetText(destination);

        if (command == "convert")
            FileCtrls->BitBtn1->Click();
        else if (command == "view")
            QTest::mouseClick(FileCtrls->BitBtn3->Widget(), Qt::LeftButton);
        else if (command == "convertAll")
            FileCtrls->BitBtn6->Click();
        else
            FileCtrls->BitBtn2->Click();

        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QString named;
        for (const QString &twin : twins)
            named += (named.isEmpty() ? "\"" : " and \"") + run.place.File(twin) + "\"";
        QVERIFY2(run.boxes[0].text.contains(named + " are one name to DOS"), qPrintable(BoxTexts(run)));
        QCOMPARE(FilesOf(run.place.Path()), before);
        QVERIFY(!Form1->Window()->isVisible());
        VerifyCleanEnd();
    }

    // The run ends (the program's orderly end) while a headless DOS program runs: its DOSBox ends with
    // it, and its scratch directory goes.
    void livrixEndsWhileADosProgramRuns()
    {
        SkipWithoutDosBox();
        QString scratch;
        QList<pid_t> dosbox;
        {
            LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
            ConverterPath = InstallDosProgram("forever.com", run.place.File("tools/VARNEX.COM"));
            run.Start();
            SelectFile("FERRARI.JAM");
            FileCtrls->BitBtn1->Click();
            QTRY_VERIFY_WITH_TIMEOUT(!EntriesInAnyCase(run.place.Path(), "RUNNING.TXT").isEmpty(),
                                     DosTimeoutMs);
            const QStringList scratches = ScratchDirectories();
            QCOMPARE(scratches.size(), 1);
            scratch = scratches[0];
            dosbox = DosBoxProcesses();
            QCOMPARE(dosbox.size(), 1);
            // The run ends here, its windows destroyed while the program runs.
        }
        QVERIFY2(Gone(dosbox[0]), "DOSBox ended with Livrix");
        QVERIFY2(!QFileInfo::exists(scratch), qPrintable(scratch));
        VerifyCleanEnd();
    }

    // A DOS editor has a window of its own: it is the user's, and the program's end leaves it running.
    void dosEditorOutlivesLivrix()
    {
        SkipWithoutDosBox();
        LivrixRun run(Settings, {{"FERRARI.BMP", MakeBitmap(4, 4)}});
        StartTheDosEditorOn(run, "FERRARI.BMP");
        QTRY_VERIFY_WITH_TIMEOUT(!EntriesInAnyCase(run.place.Path(), "RUNNING.TXT").isEmpty(), DosTimeoutMs);
        const QList<pid_t> dosbox = DosBoxProcesses();
        QCOMPARE(dosbox.size(), 1);

        ChildProgram::EndChildrenTiedToUs();

        QTest::qWait(200);
        QVERIFY2(!Gone(dosbox[0]), "the editor's DOSBox runs on");
        ::kill(dosbox[0], SIGTERM);
        QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
        VerifyCleanEnd();
    }

    // Livrix is ended by a signal while its headless DOS program runs: SIGTERM ends it in order,
    // SIGKILL gives it no say. Either way no DOSBox is left, and the scratch directory goes.
    void killedWhileADosProgramRuns_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void killedWhileADosProgramRuns()
    {
        SkipWithoutDosBox();
        QFETCH(int, signal);
        QTemporaryDir tools;
        const QString converter = InstallDosProgram("forever.com", tools.filePath("VARNEX.COM"));
        QProcess livrix;
        livrix.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        livrix.start(LIVRIX_CONVERSION_RUN, {converter});
        QVERIFY(livrix.waitForReadyRead(DosTimeoutMs));
        const QString place = QString::fromLocal8Bit(livrix.readLine()).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(!EntriesInAnyCase(place, "RUNNING.TXT").isEmpty(), DosTimeoutMs);
        const QList<pid_t> dosbox = DosBoxProcesses();
        QCOMPARE(dosbox.size(), 1);
        QCOMPARE(ScratchDirectories().size(), 1);

        ::kill(pid_t(livrix.processId()), signal);

        QVERIFY(livrix.waitForFinished(DosTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(Gone(dosbox[0]), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ScratchDirectories(), QStringList(), 5000);
        VerifyCleanEnd();
    }

    // A DOS converter that asks a question (with no line end) and waits for a key nobody can press:
    // after a few seconds a box says that it still runs and shows the question; Stop ends it, and the
    // box then shows it again. In a DOSBox of its own, and in the one kept ready, booted for it or
    // continued after another job.
    void converterWaitingForAKeyIsStopped_data()
    {
        QTest::addColumn<bool>("keptReady");
        QTest::addColumn<bool>("jobBefore");
        QTest::newRow("a DOSBox of its own") << false << false;
        QTest::newRow("the DOSBox kept ready, booted") << true << false;
        QTest::newRow("the DOSBox kept ready, after another job") << true << true;
    }
    void converterWaitingForAKeyIsStopped()
    {
        QFETCH(bool, keptReady);
        QFETCH(bool, jobBefore);
        SkipWithoutDosBox();
        WaitingDosBox::SetKeptReady(keptReady);
        const auto keptAgain = qScopeGuard([] { WaitingDosBox::SetKeptReady(true); });
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        int askedWhileIn = -1; // the waiting DOSBox when the box came, 0 for none
        run.answerBox = [&askedWhileIn](const TBoxRequest &request) {
            if (request.type != TMsgDlgType::mtConfirmation)
                return int(mrOk);
            askedWhileIn = WaitingDosBox::ProcessId();
            return int(mrAbort);
        };
        run.Start();
        SelectFile("FERRARI.JAM");
        int waiting = 0;
        if (jobBefore) {
            ConverterPath = InstallDosProgram("fakeconv.com", run.place.File("tools/VARNEX.COM"));
            FileCtrls->BitBtn1->Click();
            QVERIFY(WaitForStartedPrograms(DosTimeoutMs));
            QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
            waiting = WaitingDosBox::ProcessId();
            QVERIFY(waiting > 0);
        }
        ConverterPath = InstallDosProgram("askkey.com", run.place.File("tools/VARNEX.COM"));
        QElapsedTimer clock;
        clock.start();

        FileCtrls->BitBtn1->Click();

        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 2, DosTimeoutMs);
        QVERIFY2(clock.elapsed() >= 4000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtConfirmation);
        QVERIFY2(run.boxes[0].text.startsWith('"' + ConverterPath +
                                              "\" is still running after 5 seconds. "
                                              "Its output so far:\n\nOverwrite (Y/N)?\n"),
                 qPrintable(BoxTexts(run)));
        QCOMPARE(run.boxes[1].text,
                 '"' + ConverterPath + "\" was stopped. Its last output:\n\nOverwrite (Y/N)?");
        if (jobBefore)
            QCOMPARE(askedWhileIn, waiting);
        QCOMPARE(askedWhileIn > 0, keptReady);
        QVERIFY(DosBoxProcesses().isEmpty());
        VerifyCleanEnd();
    }

    // Convert Image again while the same conversion runs starts no second DOSBox. Clicked again at
    // once (a double click), it asks nothing yet; the box comes in its time, and once it has been
    // answered (Wait), each further click brings it back at once.
    void secondStartOfTheSameConversion()
    {
        SkipWithoutDosBox();
        LivrixRun run(Settings, {{"FERRARI.JAM", "jam"}});
        ConverterPath = InstallDosProgram("forever.com", run.place.File("tools/VARNEX.COM"));
        run.answerBox = [](const TBoxRequest &request) {
            return request.type == TMsgDlgType::mtConfirmation ? int(mrIgnore) : int(mrOk);
        };
        run.Start();
        SelectFile("FERRARI.JAM");
        FileCtrls->BitBtn1->Click();
        QTRY_VERIFY_WITH_TIMEOUT(!EntriesInAnyCase(run.place.Path(), "RUNNING.TXT").isEmpty(), DosTimeoutMs);

        for (int click = 0; click < 5; ++click)
            FileCtrls->BitBtn1->Click();

        QCOMPARE(DosBoxProcesses().size(), 1);
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, DosTimeoutMs);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtConfirmation);
        QVERIFY2(run.boxes[0].text.contains("is still running"), qPrintable(BoxTexts(run)));
        FileCtrls->BitBtn1->Click();
        QCOMPARE(run.boxes.size(), 2);
        QCOMPARE(run.boxes[1].type, TMsgDlgType::mtConfirmation);
        QCOMPARE(DosBoxProcesses().size(), 1);
        QCOMPARE(ScratchDirectories().size(), 1);
    }
};

QTEST_MAIN(DosProgramsTest)
#include "tst_dosprograms.moc"

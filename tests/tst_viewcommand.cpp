// The View command from the main window: a bitmap straight to the viewer, a JAM file through the
// converter and the wait window, which the converter's end closes, the ways to start it, the wait
// window itself, View while the viewer is open, a failing converter, a temporary bitmap's name that
// is the user's, and the whole road with the stand-in converter.
#include "Main.h"
#include "Startup.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "base/SysUtils.h"
#include "files/FileIdentity.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The recording converter writes written.bmp as the temporary bitmap (see init()).
QList<QPair<QString, QByteArray>> CarFiles()
{
    return {{"FERRARI.JAM", "jam"},
            {"LOTUS.JAM", "jam"},
            {"FERRARI.BMP", MakeBitmap(80, 30)},
            {"written.bmp", MakeBitmap(40, 20)}};
}

// The user closes the viewer: "button" (Close), "escape" or "system" (its system menu).
void CloseViewer(const QString &how)
{
    if (how == "button")
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(Form1->Button4->Widget(), Qt::Key_Escape);
    else
        Form1->Window()->close();
}

// The user leaves the wait window alone: only the converter's end closes it.
void LeaveTheWaitWindow(LivrixRun &run)
{
    run.answerModal = [](TForm *) {};
}

void UseBitmapFilter()
{
    FileCtrls->FilterComboBox1->Pick(1);
}

QStringList Arguments(const Recording &run)
{
    return run.argv.mid(1);
}
// Whether a descriptor of this process refers to the file of that identity, deleted or not.
bool IsOpenInThisProcess(const TFileIdentity &identity)
{
    const QStringList descriptors =
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &descriptor : descriptors) {
        struct stat info {};
        const QByteArray link = "/proc/self/fd/" + descriptor.toLatin1();
        if (::stat(link.constData(), &info) == 0 &&
            TFileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)} == identity)
            return true;
    }
    return false;
}

const QStringList JamViewArguments = {"-jFERRARI.JAM", "-blx_temp.bmp", "-y"};
} // namespace

class ViewCommandTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("LIVRIX_RECORD_BITMAP", "written.bmp"); }
    void cleanup() { qunsetenv("LIVRIX_RECORD_BITMAP"); }

    void bitmapGoesStraightToTheViewer()
    {
        RecordedRun run(CarFiles() << qMakePair(QString("lx_temp.bmp"), MakeBitmap(4, 4)));
        run.Start();
        ConverterParams = "-jLOTUS.JAM -bLOTUS.bmp";
        UseBitmapFilter();
        SelectFile("FERRARI.BMP");
        ClickView();
        QVERIFY(run.modals.isEmpty());
        QVERIFY(run.boxes.isEmpty());
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("FERRARI.BMP"));
        QCOMPARE(ViewerFile, QString("FERRARI.BMP"));
        QCOMPARE(ViewerSourceName, QString("FERRARI.BMP"));
        QCOMPARE(ViewBitmap, QString("FERRARI.BMP"));
        QCOMPARE(QSize(ImageWidth, ImageHeight), QSize(80, 30));
        QCOMPARE(ConverterParams, QString("-jLOTUS.JAM -bLOTUS.bmp"));
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        QVERIFY(QFile::exists("FERRARI.BMP") && QFile::exists("lx_temp.bmp"));
        QTest::qWait(100);
        QVERIFY(run.recorder.Now().isEmpty());
    }

    // The desktop session ends while the wait window is up: the program ends there, and no viewer
    // comes up after it.
    void sessionEndWhileWaiting()
    {
        RecordedRun run(CarFiles());
        const EnvironmentSetting slow("LIVRIX_RECORD_DELAY_MS", "3000");
        run.Start();
        SelectFile("FERRARI.JAM");
        run.answerModal = [](TForm *) {
            QTimer::singleShot(0, [] {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            });
        };
        ClickView();
        QCOMPARE(AboutBox->ModalResult(), int(mrNone));
        QVERIFY(run.application->Terminated());
        QVERIFY(!Form1->Window()->isVisible());
        QVERIFY(run.boxes.isEmpty());
    }

    void jamViewRunsTheConverterThenShowsTheTemporaryBitmap()
    {
        RecordedRun run(CarFiles());
        run.Start();
        ConverterParams = "-jLOTUS.JAM -bLOTUS.bmp";
        SelectFile("FERRARI.JAM");
        bool viewerHiddenWhileWaiting = false;
        // No click: the converter's end closes the wait window as if OK had been pressed.
        run.answerModal = [&](TForm *) { viewerHiddenWhileWaiting = !Form1->Window()->isVisible(); };
        ClickView();
        QCOMPARE(AboutBox->ModalResult(), int(mrOk));
        QVERIFY(!AboutBox->Window()->isVisible());
        const QList<Recording> runs = run.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(Arguments(runs[0]), JamViewArguments);
        QCOMPARE(runs[0].cwd, run.place.Path());
        QCOMPARE(run.modals, QList<TForm *>{AboutBox});
        QVERIFY(viewerHiddenWhileWaiting);
        QCOMPARE(ConverterParams, QString("-jFERRARI.JAM -blx_temp.bmp -y"));
        QCOMPARE(ViewBitmap, QString("lx_temp.bmp"));
        QCOMPARE(ViewerFile, QString("lx_temp.bmp"));
        QCOMPARE(ViewerSourceName, QString("FERRARI.JAM"));
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("FERRARI.JAM"));
        QCOMPARE(QSize(ImageWidth, ImageHeight), QSize(40, 20));
        QVERIFY(run.boxes.isEmpty());
    }

    void jamViewClosing_data()
    {
        QTest::addColumn<QString>("how");
        // The user puts a file of their own in the place of Livrix's while the viewer shows it.
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Close button") << "button" << false << true;
        QTest::newRow("Esc") << "escape" << false << true;
        QTest::newRow("system menu") << "system" << false << false;
        QTest::newRow("Close button, the user's file in its place") << "button" << true << false;
        QTest::newRow("Esc, the user's file in its place") << "escape" << true << false;
    }
    void jamViewClosing()
    {
        QFETCH(QString, how);
        QFETCH(bool, replaced);
        QFETCH(bool, deleted);
        const QByteArray mine = MakeBitmap(9, 9, 0x00ff00);
        RecordedRun run(CarFiles() << qMakePair(QString("mine.bmp"), mine));
        run.Start();
        SelectFile("FERRARI.JAM");
        LeaveTheWaitWindow(run);
        ClickView();
        QVERIFY(Form1->Window()->isVisible());
        if (replaced)
            QVERIFY(QFile::rename("lx_temp.bmp", "gone.bmp") && QFile::rename("mine.bmp", "lx_temp.bmp"));
        CloseViewer(how);
        QVERIFY(!Form1->Window()->isVisible());
        QCOMPARE(QFile::exists("lx_temp.bmp"), !deleted);
        if (replaced)
            QCOMPARE(ReadAll("lx_temp.bmp"), mine);
        QVERIFY(QFile::exists("FERRARI.JAM"));
        run.recorder.WaitFor(1);
    }

    // The user deletes the temporary bitmap and writes a file of their own under its name while the
    // viewer shows it. The file system may give the new file the deleted one's inode number; the
    // viewer holds Livrix's file open until it deletes it, so that the number stays taken and the
    // user's file is never taken for Livrix's, however the inodes are handed out.
    void userFileAfterTheTemporaryBitmapWasDeleted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Close button") << "button" << true;
        QTest::newRow("Esc") << "escape" << true;
        QTest::newRow("Close button, Livrix's file left alone") << "button" << false;
    }
    void userFileAfterTheTemporaryBitmapWasDeleted()
    {
        QFETCH(QString, how);
        QFETCH(bool, replaced);
        const QByteArray mine = MakeBitmap(9, 9, 0x00ff00);
        RecordedRun run(CarFiles());
        run.Start();
        SelectFile("FERRARI.JAM");
        LeaveTheWaitWindow(run);
        ClickView();
        QVERIFY(Form1->Window()->isVisible());
        const std::optional<TFileIdentity> livrixFile = FileIdentity("lx_temp.bmp");
        QVERIFY(livrixFile);
        if (replaced) {
            QVERIFY(QFile::remove("lx_temp.bmp"));
            QVERIFY2(IsOpenInThisProcess(*livrixFile), "the deleted bitmap's inode stays in use");
            QFile file("lx_temp.bmp");
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(mine) == mine.size());
            file.close();
            QVERIFY(!(FileIdentity("lx_temp.bmp") == livrixFile));
        }
        CloseViewer(how);
        QVERIFY(!Form1->Window()->isVisible());
        if (replaced)
            QCOMPARE(ReadAll("lx_temp.bmp"), mine);
        else
            QVERIFY(!QFile::exists("lx_temp.bmp"));
        // Deleting the file ends the hold on it.
        if (!replaced)
            QVERIFY(!IsOpenInThisProcess(*livrixFile));
        run.recorder.WaitFor(1);
    }

    // However the user closes the wait window, the command goes on to show the picture; Esc does not
    // close it. Closed before the converter has ended (here before it has even written the bitmap),
    // the window stays, says that it waits, and the converter's end closes it: the viewer then shows
    // the picture, with no box, and closing it leaves nothing in the folder.
    void waitWindowAlwaysContinues_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK button") << "ok";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("system menu") << "system";
        QTest::newRow("Esc, then OK") << "escape";
    }
    void waitWindowAlwaysContinues()
    {
        QFETCH(QString, how);
        RecordedRun run(CarFiles());
        const EnvironmentSetting slow("LIVRIX_RECORD_WORK_MS", "600");
        run.Start();
        SelectFile("FERRARI.JAM");
        bool stayedAfterEscape = false;
        bool heldUntilTheEnd = false;
        QString heldCaption;
        run.answerModal = [&](TForm *form) {
            if (how == "ok") {
                QTest::mouseClick(AboutBox->OKButton->Widget(), Qt::LeftButton);
            } else if (how == "enter") {
                QTest::keyClick(AboutBox->OKButton->Widget(), Qt::Key_Return);
            } else if (how == "system") {
                form->Window()->close();
            } else {
                QTest::keyClick(AboutBox->OKButton->Widget(), Qt::Key_Escape);
                stayedAfterEscape = form->Window()->isVisible() && form->ModalResult() == mrNone;
                QTest::mouseClick(AboutBox->OKButton->Widget(), Qt::LeftButton);
            }
            heldUntilTheEnd = form->Window()->isVisible() && !QFile::exists("lx_temp.bmp");
            heldCaption = AboutBox->Label1->Caption();
        };
        ClickView();
        QVERIFY2(heldUntilTheEnd, "an OK before the converter's end waits for it");
        QCOMPARE(heldCaption, QString("Still Converting, Wait..."));
        QCOMPARE(AboutBox->Label1->Caption(), QString("Click OK To View Image:"));
        QCOMPARE(run.modals.size(), 1);
        QVERIFY2(run.boxes.isEmpty(), qPrintable(BoxTexts(run)));
        QVERIFY(!AboutBox->Window()->isVisible());
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("FERRARI.JAM"));
        QCOMPARE(QSize(ImageWidth, ImageHeight), QSize(40, 20));
        if (how == "escape")
            QVERIFY(stayedAfterEscape);
        CloseViewer("button");
        QVERIFY(!QFile::exists("lx_temp.bmp"));
        QCOMPARE(run.recorder.WaitFor(1).size(), 1);
    }

    // A converter that runs on while the wait window waits: OK again at once asks nothing yet; the box
    // comes in its time (answered Wait here), and after that a further OK brings it back at once;
    // Stop ends the converter and the wait window with it, and the box says that it was stopped. No
    // viewer comes up.
    void furtherOkAsksWhetherToStopTheConverter()
    {
        RecordedRun run(CarFiles());
        const EnvironmentSetting slow("LIVRIX_RECORD_WORK_MS", "60000");
        run.Start();
        SelectFile("FERRARI.JAM");
        int boxesAtOnce = -1;
        run.answerModal = [&run, &boxesAtOnce](TForm *) {
            QTest::mouseClick(AboutBox->OKButton->Widget(), Qt::LeftButton);
            QTest::mouseClick(AboutBox->OKButton->Widget(), Qt::LeftButton);
            boxesAtOnce = int(run.boxes.size());
            QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, 10000);
            QTest::mouseClick(AboutBox->OKButton->Widget(), Qt::LeftButton);
        };
        run.answerBox = [&run](const TBoxRequest &request) {
            if (request.type != TMsgDlgType::mtConfirmation)
                return int(mrOk);
            return run.boxes.size() == 1 ? int(mrIgnore) : int(mrAbort);
        };
        QElapsedTimer clock;
        clock.start();
        ClickView();
        QVERIFY(clock.elapsed() < 15000);
        QCOMPARE(boxesAtOnce, 0);
        QCOMPARE(run.boxes.size(), 3);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtConfirmation);
        QVERIFY2(
            run.boxes[0].text.startsWith('"' + Recorder::Program() + "\" is still running after 5 seconds"),
            qPrintable(run.boxes[0].text));
        QCOMPARE(run.boxes[1].type, TMsgDlgType::mtConfirmation);
        QCOMPARE(run.boxes[2].text, '"' + Recorder::Program() + "\" was stopped.");
        QVERIFY(!Form1->Window()->isVisible());
        QVERIFY(!QFile::exists("lx_temp.bmp"));
    }

    void waitWindowDescription()
    {
        RecordedRun run(CarFiles());
        QCOMPARE(AboutBox->Caption(), QString("Waiting For VARNEX!"));
        QCOMPARE(AboutBox->BorderStyle(), bsDialog);
        QCOMPARE(QSize(AboutBox->ClientWidth(), AboutBox->ClientHeight()), QSize(263, 119));
        QCOMPARE(AboutBox->Panel1->Widget()->geometry(), QRect(16, 8, 233, 57));
        QCOMPARE(AboutBox->Label1->Widget()->geometry(), QRect(32, 16, 169, 16));
        QCOMPARE(AboutBox->Label1->Caption(), QString("Click OK To View Image:"));
        QCOMPARE(AboutBox->Label1->Font().Name, QString("System"));
        QCOMPARE(AboutBox->OKButton->Widget()->geometry(), QRect(96, 80, 77, 27));
        QCOMPARE(AboutBox->OKButton->Caption(), QString("OK"));
        QCOMPARE(AboutBox->OKButton->Kind(), bkOK);
        QCOMPARE(AboutBox->OKButton->ModalResult(), int(mrOk));
        QCOMPARE(AboutBox->OKButton->TabOrder(), 1);
        QCOMPARE(AboutBox->OKButton->Margin(), 2);
        QCOMPARE(AboutBox->OKButton->Spacing(), -1);
        QVERIFY(AboutBox->OKButton->Font().Bold);
        QCOMPARE(AboutBox->OKButton->Font().Height, -11);
    }

    // A double click and Enter in the three controls run the command even while the button is off.
    void otherWaysToView_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("double click in the file list") << "double";
        QTest::newRow("Enter in FileEdit") << "FileEdit";
        QTest::newRow("Enter in the file list") << "FileListBox1";
        QTest::newRow("Enter in Edit3") << "Edit3";
    }
    void otherWaysToView()
    {
        QFETCH(QString, how);
        RecordedRun run(CarFiles());
        run.Start();
        run.answerModal = [](TForm *form) { form->SetModalResult(mrOk); };
        UseBitmapFilter();
        SelectFile("FERRARI.BMP");
        FileCtrls->BitBtn3->SetEnabled(false);
        if (how == "double") {
            QWidget *list = FileCtrls->FileListBox1->Widget();
            QWidget *target = list->findChild<QWidget *>("qt_scrollarea_viewport");
            QWidget *clicked = target ? target : list;
            const QPoint onFirstRow(10, 8);
            // A real double click: the view takes the second press as the double click.
            QTest::mouseClick(clicked, Qt::LeftButton, Qt::NoModifier, onFirstRow);
            QTest::mouseDClick(clicked, Qt::LeftButton, Qt::NoModifier, onFirstRow);
        } else {
            TControl *control = how == "FileEdit"       ? static_cast<TControl *>(FileCtrls->FileEdit)
                                : how == "FileListBox1" ? static_cast<TControl *>(FileCtrls->FileListBox1)
                                                        : static_cast<TControl *>(FileCtrls->Edit3);
            QTest::keyClick(control->Widget(), Qt::Key_Return);
        }
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("FERRARI.BMP"));
        QVERIFY(run.boxes.isEmpty());
    }

    void viewWithoutASelection_data()
    {
        QTest::addColumn<bool>("jamFilter");
        QTest::newRow("JAM filter: the converter gets the mask") << true;
        QTest::newRow("BMP filter: the viewer cannot load the mask") << false;
    }
    void viewWithoutASelection()
    {
        QFETCH(bool, jamFilter);
        RecordedRun run(CarFiles());
        run.Start();
        LeaveTheWaitWindow(run);
        if (!jamFilter)
            UseBitmapFilter();
        FileCtrls->BitBtn3Click(FileCtrls->FileListBox1);
        if (jamFilter) {
            const QList<Recording> runs = run.recorder.WaitFor(1);
            QCOMPARE(runs.size(), 1);
            QCOMPARE(Arguments(runs[0]), QStringList({"-j*.jam", "-blx_temp.bmp", "-y"}));
            QCOMPARE(Form1->Caption(), QString("*.jam"));
            QVERIFY(run.boxes.isEmpty());
        } else {
            QCOMPARE(run.boxes.size(), 1);
            QVERIFY2(run.boxes[0].text.contains("*.bmp"), qPrintable(run.boxes[0].text));
            QCOMPARE(Form1->Caption(), QString("Pomi's BMP-Viewer"));
            QVERIFY(run.modals.isEmpty());
        }
        QVERIFY(Form1->Window()->isVisible());
    }

    void viewWhileTheViewerIsOpen()
    {
        RecordedRun run(CarFiles());
        run.Start();
        SelectFile("FERRARI.JAM");
        LeaveTheWaitWindow(run);
        ClickView();
        QCOMPARE(QSize(ImageWidth, ImageHeight), QSize(40, 20));
        Form1->Button3->Click();
        UseBitmapFilter();
        SelectFile("FERRARI.BMP");
        ClickView();
        QVERIFY2(QFile::exists("lx_temp.bmp"), "the command's own closing deletes nothing");
        QVERIFY(Form1->Window()->isVisible());
        QCOMPARE(Form1->Caption(), QString("FERRARI.BMP"));
        QCOMPARE(QSize(ImageWidth, ImageHeight), QSize(80, 30));
        QCOMPARE(QSize(Form1->ClientWidth(), Form1->ClientHeight()), QSize(249, 70));
        QCOMPARE(QSize(Form1->Image1->Width(), Form1->Image1->Height()), QSize(80, 30));
        QCOMPARE(run.modals.size(), 1);
        // A bitmap view now: the viewer's Close keeps the JAM view's temporary bitmap.
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        QVERIFY(QFile::exists("lx_temp.bmp"));
        run.recorder.WaitFor(1);
    }

    void jamFileShowsItsPictureThroughTheConverter()
    {
        const QString varnex = QStringLiteral(LIVRIX_TOOLS_DIR "/varnex");
        if (!QFileInfo(varnex).isExecutable())
            QSKIP("the stand-in converter is not built in " LIVRIX_TOOLS_DIR);
        QImage picture(24, 10, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 10, y * 25, (x + y) % 2 ? 255 : 0));
        LivrixRun run(SettingsFor(varnex));
        QVERIFY(picture.save("source.bmp", "BMP"));
        QCOMPARE(RunTool(varnex, {"-bsource.bmp", "-jWILLIAMS.JAM"}, run.place.Path()).exitCode, 0);
        QFile::remove("source.bmp");
        run.Start();
        SelectFile("WILLIAMS.JAM");
        LeaveTheWaitWindow(run);
        ClickView();
        QVERIFY2(run.boxes.isEmpty(), run.boxes.isEmpty() ? "" : qPrintable(run.boxes[0].text));
        QCOMPARE(Form1->Caption(), QString("WILLIAMS.JAM"));
        const QImage shown = Form1->Image1->Picture().Image();
        QCOMPARE(shown.size(), picture.size());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                QCOMPARE(QColor(shown.pixel(x, y)), QColor(picture.pixel(x, y)));
        QTest::keyClick(Form1->Button2->Widget(), Qt::Key_Escape);
        QVERIFY(!QFile::exists("lx_temp.bmp"));
        QVERIFY(QFile::exists("WILLIAMS.JAM"));
    }

    // A converter that fails, or cannot be started: its box, and no viewer with a picture that is not
    // the selected file's.
    void failedConversionShowsTheBoxAndNoViewer_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the converter fails") << true
                                             << " ended with exit status 3. Its last output:\n\n"
                                                "FERRARI.JAM: not a JAM file";
        QTest::newRow("the converter cannot be started") << false << "";
    }
    void failedConversionShowsTheBoxAndNoViewer()
    {
        QFETCH(bool, starts);
        QFETCH(QString, expected);
        RecordedRun run(CarFiles());
        const EnvironmentSetting status("LIVRIX_RECORD_EXIT", "3");
        const EnvironmentSetting message("LIVRIX_RECORD_STDERR", "FERRARI.JAM: not a JAM file\n");
        qunsetenv("LIVRIX_RECORD_BITMAP"); // it writes nothing
        run.Start();
        if (!starts)
            ConverterPath = run.place.File("VARNEX.EXE");
        SelectFile("FERRARI.JAM");
        LeaveTheWaitWindow(run);
        ClickView();
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        if (starts) {
            QCOMPARE(run.boxes[0].text, '"' + Recorder::Program() + '"' + expected);
            QCOMPARE(run.modals, QList<TForm *>{AboutBox});
            QVERIFY(!AboutBox->Window()->isVisible());
        } else {
            QCOMPARE(run.boxes[0].text, "Cannot start \"" + ConverterPath + "\": no such file.");
            QVERIFY(run.modals.isEmpty());
        }
        QVERIFY(!Form1->Window()->isVisible());
        QVERIFY(!QFile::exists("lx_temp.bmp"));
    }

    // The user pressed OK before the converter ended: the wait window waits for it, and its failure
    // comes in the box, with no viewer.
    void failureAfterAnEarlyOkIsReportedWhenItEnds()
    {
        RecordedRun run(CarFiles());
        const EnvironmentSetting slow("LIVRIX_RECORD_DELAY_MS", "300");
        const EnvironmentSetting status("LIVRIX_RECORD_EXIT", "2");
        run.Start();
        SelectFile("FERRARI.JAM");
        run.answerModal = [](TForm *) { QTest::mouseClick(AboutBox->OKButton->Widget(), Qt::LeftButton); };
        ClickView();
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes[0].text.contains("ended with exit status 2"), qPrintable(BoxTexts(run)));
        QVERIFY(!Form1->Window()->isVisible());
    }

    // A file of the user's under the temporary bitmap's name, in any letter case: the View command
    // starts nothing and says so, and neither it nor the viewer's Close or Esc touches the file.
    void usersOwnTemporaryBitmapIsNeverTouched_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        QTest::newRow("lx_temp.bmp, Close") << "lx_temp.bmp"
                                            << "button";
        QTest::newRow("lx_temp.bmp, Esc") << "lx_temp.bmp"
                                          << "escape";
        QTest::newRow("LX_TEMP.BMP, Close") << "LX_TEMP.BMP"
                                            << "button";
    }
    void usersOwnTemporaryBitmapIsNeverTouched()
    {
        QFETCH(QString, name);
        QFETCH(QString, how);
        const QByteArray mine = MakeBitmap(7, 3, 0x123456);
        RecordedRun run(CarFiles() << qMakePair(name, mine));
        run.Start();
        SelectFile("FERRARI.JAM");
        LeaveTheWaitWindow(run);
        ClickView();
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QVERIFY2(run.boxes[0].text.contains(run.place.File(name)) &&
                     run.boxes[0].text.contains("Rename or remove it"),
                 qPrintable(run.boxes[0].text));
        QVERIFY(run.modals.isEmpty());
        QVERIFY(!Form1->Window()->isVisible());
        QCOMPARE(ConverterParams, QString());
        // The viewer as a View command without the check would have left it, closed by the user.
        ViewerFile = "lx_temp.bmp";
        ViewerSourceName = "FERRARI.JAM";
        Form1->Show();
        CloseViewer(how);
        QCOMPARE(ReadAll(name), mine);
        QTest::qWait(100);
        QVERIFY(run.recorder.Now().isEmpty());
    }

    // A temporary bitmap that an earlier run left in the folder (its viewer closed by the title bar,
    // or the run killed): a later run knows it as its own by the record in the user's state folder,
    // and the View command replaces it. A file of that name that Livrix did not write, or that has
    // changed since it wrote it, stays the user's: refused and untouched.
    void temporaryBitmapLeftByAnEarlierRun_data()
    {
        QTest::addColumn<QString>("change"); // what happens to the left file between the runs
        QTest::newRow("left as it was") << "";
        QTest::newRow("rewritten by the user") << "rewrite";
        QTest::newRow("replaced by a file of the user's") << "replace";
    }
    void temporaryBitmapLeftByAnEarlierRun()
    {
        QFETCH(QString, change);
        QTemporaryDir cars;
        QTemporaryDir state;
        for (const auto &[name, content] : CarFiles()) {
            QFile file(cars.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        const QString left = cars.filePath("lx_temp.bmp");
        {
            RecordedRun run;
            const EnvironmentSetting stateHome("XDG_STATE_HOME", state.path());
            run.Start();
            FileCtrls->DirectoryListBox1->SetDirectory(cars.path());
            SelectFile("FERRARI.JAM");
            LeaveTheWaitWindow(run);
            ClickView();
            QVERIFY(Form1->Window()->isVisible());
            CloseViewer("system");
            QVERIFY(QFile::exists(left));
        }
        const QByteArray mine = MakeBitmap(7, 3, 0x123456);
        if (change == "rewrite") {
            QTest::qWait(20);
            QFile file(left);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(mine) == mine.size());
        } else if (change == "replace") {
            QVERIFY(QFile::remove(left));
            QFile file(left);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(mine) == mine.size());
        }
        RecordedRun later;
        const EnvironmentSetting stateHome("XDG_STATE_HOME", state.path());
        later.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(cars.path());
        SelectFile("FERRARI.JAM");
        LeaveTheWaitWindow(later);
        ClickView();
        if (change.isEmpty()) {
            QVERIFY2(later.boxes.isEmpty(), qPrintable(BoxTexts(later)));
            QVERIFY(Form1->Window()->isVisible());
            QCOMPARE(QSize(ImageWidth, ImageHeight), QSize(40, 20));
            CloseViewer("button");
            QVERIFY(!QFile::exists(left));
        } else {
            QCOMPARE(later.boxes.size(), 1);
            QVERIFY2(later.boxes[0].text.contains("Rename or remove it"), qPrintable(BoxTexts(later)));
            QCOMPARE(ReadAll(left), mine);
            QVERIFY(later.recorder.Now().isEmpty());
        }
    }

    // The program's orderly end deletes the temporary bitmap that its viewer, closed by the title
    // bar, left; a bitmap view's file stays.
    void orderlyEndDeletesTheTemporaryBitmap()
    {
        RecordedRun run(CarFiles());
        run.Start();
        SelectFile("FERRARI.JAM");
        LeaveTheWaitWindow(run);
        ClickView();
        CloseViewer("system");
        QVERIFY(QFile::exists("lx_temp.bmp"));
        FileCtrls->CancBtn->Click();
        QVERIFY(run.application->Terminated());

        FinishLivrix();

        QVERIFY(!QFile::exists("lx_temp.bmp"));
        QVERIFY(QFile::exists("FERRARI.JAM") && QFile::exists("written.bmp"));
    }

    // A View while the converter of the last one still writes the temporary bitmap: that file is
    // Livrix's own in the making, not a file of the user's.
    void viewAgainWhileTheConverterStillRuns()
    {
        RecordedRun run(CarFiles());
        const EnvironmentSetting slow("LIVRIX_RECORD_DELAY_MS", "500");
        run.Start();
        SelectFile("FERRARI.JAM");
        run.answerModal = [](TForm *form) {
            QTRY_VERIFY(QFile::exists("lx_temp.bmp"));
            form->SetModalResult(mrOk);
        };
        ClickView();
        ClickView();
        QCOMPARE(run.recorder.WaitFor(2).size(), 2);
        QCOMPARE(run.modals.size(), 2);
        QVERIFY(run.boxes.isEmpty());
        QVERIFY(Form1->Window()->isVisible());
    }
};

QTEST_MAIN(ViewCommandTest)
#include "tst_viewcommand.moc"

// The main window through the window classes: start-up state, the selection evaluation in every state,
// the event chains, the destination proposals, the preview and its failures, Enter and Exit.
#include "Main.h"
#include "Names.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit4.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QSessionManager>
#include <QtTest>

namespace {
// Both programs are given, so start-up has nothing to ask; /usr/bin/true ends at once without
// touching a file.
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";
// An empty BmpEditor leaves BitBtn2 disabled even when a bitmap is selected.
const QByteArray NoEditor = "[Main]\nBmpEditor=\nVarnexPath=/usr/bin/true\n";

// The JAM files hold just a word, since /usr/bin/true or the recorder takes the converter's place.
// The two good bitmaps are 8 and 3 pixels wide, which tells a loaded picture from the preview's
// usual 64. FAULTY.BMP has a fitting name but cannot be loaded, and readme.txt fits neither
// filter.
QList<QPair<QString, QByteArray>> CarFiles()
{
    return {{"FERRARI.JAM", "jam"},
            {"LOTUS.JAM", "jam"},
            {"FERRARI.BMP", MakeBitmap(8, 4)},
            {"my.car.bmp", MakeBitmap(3, 3)},
            {"FAULTY.BMP", "no bitmap at all"},
            {"readme.txt", "x"}};
}

// Looks for the exact spelling and gives -1 for a name that the list does not show under the
// current filter and folder.
int IndexOf(TFileListBox *list, const QString &name)
{
    return list->Items().indexOf(name);
}

// Goes through SelectIndex so that the window's event chain runs. The name must be listed, so a
// bitmap needs PickFilter(1) first.
void Select(const QString &name)
{
    const int index = IndexOf(FileCtrls->FileListBox1, name);
    QVERIFY2(index >= 0, qPrintable(name));
    FileCtrls->FileListBox1->SelectIndex(index);
}

// Index 0 stands for the JAM files and 1 for the bitmaps.
void PickFilter(int index)
{
    FileCtrls->FilterComboBox1->Pick(index);
}
} // namespace

// The tests reach the windows through globals such as FileCtrls and Form1, which they use after
// Start has been called on a LivrixRun. That object gathers message boxes in `boxes` and modal
// forms in `modals`, so an empty list there shows that the user was not interrupted.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startUpState_data()
    {
        QTest::addColumn<bool>("withJamFiles");
        QTest::newRow("directory with JAM files") << true;
        QTest::newRow("directory without JAM files") << false;
    }
    void startUpState()
    {
        QFETCH(bool, withJamFiles);
        // The bitmap is there in both rows, so the state of BitBtn6 can follow only from the JAM
        // file, which the first filter shows.
        QList<QPair<QString, QByteArray>> files = {{"FERRARI.BMP", MakeBitmap(4, 4)}};
        if (withJamFiles)
            files << qMakePair(QString("ferrari.jam"), QByteArray("jam"));
        LivrixRun run(BothPaths, files);
        run.Start();
        QCOMPARE(FileCtrls->Caption(), QString("GP2 Livrix"));
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("*.jam"));
        // Modified serves as the mark of a selected file; a mask in the field leaves it clear.
        QVERIFY(!FileCtrls->FileEdit->Modified());
        QCOMPARE(FileCtrls->Edit1->Text(), QString("*.bmp"));
        QVERIFY(FileCtrls->Edit1->Visible());
        QVERIFY(!FileCtrls->ComboBox1->Visible());
        QCOMPARE(FileCtrls->Edit3->Text(), QString("*.bmp"));
        QVERIFY(!FileCtrls->BitBtn1->Enabled());
        QVERIFY(!FileCtrls->BitBtn3->Enabled());
        QVERIFY(!FileCtrls->BitBtn2->Enabled());
        QCOMPARE(FileCtrls->BitBtn6->Enabled(), withJamFiles);
        // Files are opened and passed on by bare name, so the process's current directory has to
        // be the car folder.
        QCOMPARE(QDir::currentPath(), run.place.Path());
        QVERIFY(run.boxes.isEmpty());
        QVERIFY(run.modals.isEmpty());
    }

    void jamSelectionThenBmpFilterThenBitmap()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        Select("FERRARI.JAM");
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("FERRARI.JAM"));
        QVERIFY(FileCtrls->FileEdit->Modified());
        QCOMPARE(FileCtrls->Edit1->Text(), QString("FERRARI.bmp"));
        QCOMPARE(FileCtrls->Edit3->Text(), QString("*.bmp"));
        QVERIFY(FileCtrls->BitBtn1->Enabled());
        QVERIFY(FileCtrls->BitBtn3->Enabled());
        QVERIFY2(!FileCtrls->BitBtn2->Enabled(), "a JAM selection leaves the editor button alone");
        // The three letters in the file give no picture; 64 is the width the preview has without a
        // loaded bitmap.
        QCOMPARE(FileCtrls->Image1->Picture().Width(), 64);

        PickFilter(1);
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("*.bmp"));
        QVERIFY(!FileCtrls->FileEdit->Modified());
        QVERIFY(!FileCtrls->Edit1->Visible());
        // The field is hidden by now but keeps the proposal of the JAM selection.
        QCOMPARE(FileCtrls->Edit1->Text(), QString("FERRARI.bmp"));
        QVERIFY(FileCtrls->ComboBox1->Visible());
        QCOMPARE(FileCtrls->ComboBox1->Text(), QString("*.jam"));
        QCOMPARE(FileCtrls->Edit3->Text(), QString("*.bmp"));
        QVERIFY(!FileCtrls->BitBtn1->Enabled());
        QVERIFY(!FileCtrls->BitBtn3->Enabled());
        QVERIFY(FileCtrls->BitBtn6->Enabled());

        Select("FERRARI.BMP");
        QCOMPARE(FileCtrls->ComboBox1->Text(), QString("FERRARI.jam"));
        // Edit3 names the selected bitmap in its own spelling, while the proposal in ComboBox1
        // gets a lower-case extension.
        QCOMPARE(FileCtrls->Edit3->Text(), QString("FERRARI.BMP"));
        QVERIFY(FileCtrls->BitBtn2->Enabled());
        // The preview holds the bitmap itself, drawn into 64 x 41.
        QCOMPARE(FileCtrls->Image1->Picture().Width(), 8);
        QCOMPARE(FileCtrls->Image1->Width(), 64);
        QCOMPARE(FileCtrls->Image1->Height(), 41);

        // Returning to the JAM filter sets Edit3 back to the mask, yet BitBtn2 stays as the bitmap
        // selection left it.
        PickFilter(0);
        QCOMPARE(FileCtrls->Edit3->Text(), QString("*.bmp"));
        QVERIFY2(FileCtrls->BitBtn2->Enabled(), "the evaluation never disables the editor button");
        QVERIFY(run.boxes.isEmpty());
    }

    void noEditorKeepsTheEditorButton()
    {
        LivrixRun run(NoEditor, CarFiles());
        // Installed before Start, so that a modal form shown there is answered with Cancel and the
        // editor stays unset.
        run.answerModal = [](TForm *form) { form->SetModalResult(mrCancel); };
        run.Start();
        PickFilter(1);
        Select("FERRARI.BMP");
        QVERIFY(!FileCtrls->BitBtn2->Enabled());
    }

    void typedDestinationIsReplacedByTheNextProposal()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        Select("FERRARI.JAM");
        // A proposal does not spare typed text: the next JAM selection turns MINE.BMP into
        // LOTUS.bmp.
        FileCtrls->Edit1->SetText("MINE.BMP");
        Select("LOTUS.JAM");
        QCOMPARE(FileCtrls->Edit1->Text(), QString("LOTUS.bmp"));
        FileCtrls->Edit1->SetText("MINE.BMP");
        // With the bitmap filter the proposal goes to ComboBox1, so the hidden Edit1 keeps the
        // typed name until the JAM filter writes a mask into it again.
        PickFilter(1);
        QCOMPARE(FileCtrls->Edit1->Text(), QString("MINE.BMP"));
        PickFilter(0);
        QCOMPARE(FileCtrls->Edit1->Text(), QString("*.bmp"));
    }

    void sameFilterAgainEvaluatesAgain()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        Select("FERRARI.JAM");
        PickFilter(0);
        // The mask did not change, so the list keeps its selection; the evaluation still runs
        // after the flag was cleared, and sets it again for the selected file.
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("FERRARI.JAM"));
        QVERIFY(FileCtrls->FileEdit->Modified());
        QVERIFY(FileCtrls->BitBtn1->Enabled());
    }

    void replaceExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("upper-case JAM") << "FERRARI.JAM"
                                        << ".bmp"
                                        << "FERRARI.bmp";
        // The last dot counts, so my.car stays whole.
        QTest::newRow("two dots") << "my.car.bmp"
                                  << ".jam"
                                  << "my.car.jam";
        QTest::newRow("a mask") << "*.jam"
                                << ".bmp"
                                << "*.bmp";
        // With nothing to replace, the extension is appended.
        QTest::newRow("no dot") << "README"
                                << ".jam"
                                << "README.jam";
        // The search for a dot must not go past the slash, or cars.old/LOTUS would become
        // cars.bmp.
        QTest::newRow("dot only in the directory") << "cars.old/LOTUS"
                                                   << ".bmp"
                                                   << "cars.old/LOTUS.bmp";
        // The colon does not split off a drive; a: stays in the result like other characters.
        QTest::newRow("colon is part of the name") << "a:b.bmp"
                                                   << ".jam"
                                                   << "a:b.jam";
    }
    void replaceExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, proposal);
        QCOMPARE(Names::ReplaceExtension(name, extension), proposal);
    }

    // The rule of the two-dots row again, this time through the selection and the field that shows
    // the proposal.
    void bitmapWithTwoDotsProposesJam()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        PickFilter(1);
        Select("my.car.bmp");
        QCOMPARE(FileCtrls->ComboBox1->Text(), QString("my.car.jam"));
    }

    void emptyDirectoryDisablesTheCommands()
    {
        LivrixRun run(BothPaths, CarFiles());
        QDir().mkpath(run.place.File("empty"));
        run.Start();
        // Selected first so that the buttons are enabled and the change of folder has something to
        // switch off.
        Select("FERRARI.JAM");
        FileCtrls->DirectoryListBox1->SetDirectory(run.place.File("empty"));
        QCOMPARE(QDir::currentPath(), run.place.File("empty"));
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("*.jam"));
        QVERIFY(!FileCtrls->FileEdit->Modified());
        QVERIFY(!FileCtrls->BitBtn1->Enabled());
        QVERIFY(!FileCtrls->BitBtn3->Enabled());
        QVERIFY(!FileCtrls->BitBtn6->Enabled());
    }

    void faultyBitmapInThePreview()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        PickFilter(1);
        // The good bitmap comes first, so that what the failed load leaves behind can be told from
        // the start-up state.
        Select("FERRARI.BMP");
        Select("FAULTY.BMP");
        // Both evaluations of the chain fail and report it.
        QCOMPARE(run.boxes.size(), 2);
        QCOMPARE(run.boxes[0].caption, QString("Livrix"));
        QVERIFY(run.boxes[0].text.endsWith('.'));
        QVERIFY(FileCtrls->FileEdit->Modified());
        // The flag and the proposal are set before the load, so they already belong to FAULTY.BMP.
        QCOMPARE(FileCtrls->ComboBox1->Text(), QString("FAULTY.jam"));
        QCOMPARE(FileCtrls->Image1->Picture().Width(), 64);
        // What follows the failed load keeps the state of the previous selection.
        QCOMPARE(FileCtrls->Edit3->Text(), QString("FERRARI.BMP"));
        QVERIFY(FileCtrls->BitBtn1->Enabled());
        QVERIFY(FileCtrls->BitBtn3->Enabled());

        run.boxes.clear();
        // Changing the filter there and back switches the buttons off. The failed load then leaves
        // them off, whereas after FERRARI.BMP it left them on.
        PickFilter(0);
        PickFilter(1);
        Select("FAULTY.BMP");
        QVERIFY(!FileCtrls->BitBtn1->Enabled());
        QVERIFY(!FileCtrls->BitBtn3->Enabled());
    }

    void enterWithAMaskRunsTheView()
    {
        LivrixRun run(BothPaths, CarFiles());
        Recorder recorder(run.place.File("record.log"));
        run.Start();
        // Takes the place of /usr/bin/true so that the call leaves a recording. It is set after
        // Start, so that start-up cannot put the path from the settings back.
        ConverterPath = Recorder::Program();
        // Nothing is selected, so the mask in the field goes to the converter as it stands.
        QTest::keyClick(FileCtrls->FileEdit->Widget(), Qt::Key_Return);
        // The converter is a separate process, so its recording has to be waited for.
        const QList<Recording> runs = recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        // The first entry is the program itself and is skipped. The rest asks for the JAM source
        // to be written to the temporary bitmap, with -y because that file may already exist.
        QCOMPARE(runs[0].argv.mid(1), QStringList({"-j*.jam", "-blx_temp.bmp", "-y"}));
        QCOMPARE(runs[0].cwd, run.place.Path());
        QCOMPARE(run.modals.size(), 1);
        QCOMPARE(ViewerSourceName, QString("*.jam"));
        QVERIFY(Form1->Window()->isVisible());
    }

    void enterOnAVanishedFile()
    {
        LivrixRun run(BothPaths, CarFiles());
        Recorder recorder(run.place.File("record.log"));
        run.Start();
        ConverterPath = Recorder::Program();
        Select("LOTUS.JAM");
        // The list was filled earlier and still shows the name, so Enter meets a file that is
        // gone. The bare name works here because the car folder is the current directory.
        QFile::remove("LOTUS.JAM");
        QTest::keyClick(FileCtrls->FileListBox1->Widget(), Qt::Key_Return);
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes[0].text.contains("LOTUS.JAM"), qPrintable(run.boxes[0].text));
        QVERIFY(run.modals.isEmpty());
        QVERIFY(!Form1->Window()->isVisible());
        // A converter started against expectation would need a moment to leave its recording;
        // without the wait the empty list would prove little.
        QTest::qWait(100);
        QVERIFY(recorder.Now().isEmpty());
    }

    void directoryChangeMovesTheCurrentDirectory()
    {
        LivrixRun run(BothPaths, CarFiles());
        // The blank in the folder name checks that the path is carried as one piece.
        run.place.Write("sub dir/WILLIAMS.JAM", "jam");
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(run.place.File("sub dir"));
        QCOMPARE(QDir::currentPath(), run.place.File("sub dir"));
        QCOMPARE(FileCtrls->FileListBox1->Items(), QStringList({"WILLIAMS.JAM"}));
        // The bare name is found only if the process itself has moved, not just the list.
        QVERIFY(QFile::exists("WILLIAMS.JAM"));
        QVERIFY(FileCtrls->BitBtn6->Enabled());
    }

    void exitSavesAndEnds()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        // The initial settings have no OverWrite line, so the one found in the file afterwards
        // comes from this box.
        FileCtrls->CheckBox1->SetChecked(true);
        FileCtrls->CancBtn->Click();
        QVERIFY(run.application->Terminated());
        QFile ini(run.place.File("config/Livrix.INI"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("OverWrite=1"));
    }

    // Every orderly end of the program writes the settings as Exit does: the Exit button, the window
    // manager's close of the main window, the end of the desktop session (the session manager's
    // request to save, then its Quit). A write that fails shows the one error box and the program
    // stays open; at the session's end it cannot hold the logout up: the failure goes to standard
    // error where the session manager gives no leave for a box (as here), and the program ends.
    void everyOrderlyEndKeepsTheSettings_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("writable");
        // Three ends, with and without a writable settings folder, make six rows.
        for (const char *end : {"Exit", "window close", "session end"}) {
            QTest::newRow(qPrintable(QString("%1, written").arg(end))) << QString(end) << true;
            QTest::newRow(qPrintable(QString("%1, write fails").arg(end))) << QString(end) << false;
        }
    }
    void everyOrderlyEndKeepsTheSettings()
    {
        QFETCH(QString, end);
        QFETCH(bool, writable);
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        // What the user confirmed in this run: a new editor, the overwrite check box.
        EditorPath = "/opt/paint/paint";
        FileCtrls->CheckBox1->SetChecked(true);
        ViewerFile = ViewerSourceName = "FERRARI.BMP";
        // The viewer is a second window: a successful end must close it too, and a refused Exit or
        // window close must leave it open.
        Form1->Show();
        // Kept so that the failed case can make the settings writable again for its second try.
        const QByteArray settingsHome = qgetenv("XDG_CONFIG_HOME");
        if (!writable) {
            // A settings directory below a regular file cannot be written, even by root.
            run.place.Write("blocker", "x");
            qputenv("XDG_CONFIG_HOME", run.place.File("blocker/config").toLocal8Bit());
        }
        // A lambda, because a refused Exit or window close is repeated further down with the same
        // steps.
        const auto endProgram = [&] {
            if (end == "Exit") {
                FileCtrls->CancBtn->Click();
            } else if (end == "window close") {
                FileCtrls->Window()->close();
            } else {
                auto *manager = qApp->findChild<QSessionManager *>();
                QVERIFY(manager);
                // The save request and the Quit each try to write, so each gets its own
                // announcement. A message announced with ignoreMessage must also arrive, or the
                // test fails.
                if (!writable)
                    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Livrix\\.INI"));
                emit qApp->commitDataRequest(*manager);
                // The request alone (a checkpoint) ends nothing.
                QVERIFY(!run.application->Terminated());
                QVERIFY(FileCtrls->Window()->isVisible());
                if (!writable)
                    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Livrix\\.INI"));
                // sendEvent delivers on the spot, so the outcome can be checked as soon as the
                // lambda returns.
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            }
        };
        endProgram();
        // Reads the original place in both cases; with the blocked folder this shows that the old
        // settings were left whole.
        const QByteArray saved = ReadAll(run.place.File("config/Livrix.INI"));
        if (writable) {
            QVERIFY(run.boxes.isEmpty());
            // The whole text is compared, so a lost VarnexPath or a stray key would show as well
            // as a wrong editor.
            QCOMPARE(
                saved,
                QByteArray("[Main]\nBmpEditor=/opt/paint/paint\nVarnexPath=/usr/bin/true\nOverWrite=1\n"));
            QVERIFY(run.application->Terminated());
            QVERIFY(!FileCtrls->Window()->isVisible());
            QVERIFY(!Form1->Window()->isVisible());
            return;
        }
        QCOMPARE(saved, BothPaths);
        // There is no second try here: the window closes although nothing was saved.
        if (end == "session end") {
            QVERIFY(run.boxes.isEmpty());
            QVERIFY(run.application->Terminated());
            QVERIFY(!FileCtrls->Window()->isVisible());
            return;
        }
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].caption, QString("Livrix"));
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QVERIFY2(run.boxes[0].text.contains("Livrix.INI"), qPrintable(run.boxes[0].text));
        QVERIFY(!run.application->Terminated());
        QVERIFY(FileCtrls->Window()->isVisible());
        QVERIFY(Form1->Window()->isVisible());
        // Once the settings can be written again, the same end writes them and ends the program.
        qputenv("XDG_CONFIG_HOME", settingsHome);
        endProgram();
        // Still the one box from the first try, so the second end reported nothing.
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY(run.application->Terminated());
        QVERIFY(ReadAll(run.place.File("config/Livrix.INI")).contains("BmpEditor=/opt/paint/paint\n"));
    }

    // The fourteen car names fit beside their glyphs while the scroll bar is shown: the widest,
    // FOOTWORK.JAM, leaves the list's last column free of ink, so no letter of it is cut.
    void carNamesFitTheFileList()
    {
        QList<QPair<QString, QByteArray>> cars;
        for (const char *name : {"BENETTON.JAM", "FERRARI.JAM", "FOOTWORK.JAM", "JORDAN.JAM", "LARROUS.JAM",
                                 "LIGIER.JAM", "LOTUS.JAM", "MCLAREN.JAM", "MINARDI.JAM", "PACIFIC.JAM",
                                 "SAUBER.JAM", "SIMTEK.JAM", "TYRRELL.JAM", "WILLIAMS.JAM"})
            cars << qMakePair(QString(name), QByteArray("jam"));
        LivrixRun run(BothPaths, cars);
        run.Start();
        auto *view = static_cast<QListView *>(FileCtrls->FileListBox1->Widget());
        // The bar narrows the rows, so the measurement is of use only while it is shown.
        QVERIFY(view->verticalScrollBar()->isVisible());
        // The viewport is the list without its scroll bar, so the last column of this image is the
        // last one a letter can use. visualRect counts from the same corner, which lets its rows
        // be used as image rows.
        const QImage image = view->viewport()->grab().toImage();
        const QRect row =
            view->visualRect(view->model()->index(IndexOf(FileCtrls->FileListBox1, "FOOTWORK.JAM"), 0));
        // Stays -1 for a row without ink, which the first check after the loop rejects.
        int rightmostInk = -1;
        // A pixel darker than middle grey counts as ink. The row is scanned from its left edge, so
        // dark parts of the glyph count too.
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    rightmostInk = qMax(rightmostInk, x);
        // Guards against measuring a blank row or the glyph alone: the name has to reach past the
        // middle. In a view 100 pixels wide, the ink may end at columns 51 to 98.
        QVERIFY(rightmostInk > image.width() / 2);
        QVERIFY2(rightmostInk < image.width() - 1,
                 qPrintable(QString("ink up to column %1 of %2").arg(rightmostInk).arg(image.width())));
    }

    void layoutOfTheWindow()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        QCOMPARE(FileCtrls->ClientWidth(), 487);
        QCOMPARE(FileCtrls->ClientHeight(), 348);
        QCOMPARE(FileCtrls->FileListBox1->Left(), 13);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(FileCtrls->Edit3->Parent(), static_cast<TWinControl *>(FileCtrls->GroupBox1));
        QCOMPARE(FileCtrls->ComboBox1->Items().size(), 14);
        QCOMPARE(FileCtrls->ComboBox1->Items().first(), QString("BENETTON.JAM"));
        // PickFilter relies on this order, with the JAM files at 0 and the bitmaps at 1.
        QCOMPARE(FileCtrls->FilterComboBox1->Items(), QStringList({"JAM Files", "BMP Files"}));
        QCOMPARE(FileCtrls->BitBtn6->Hint(),
                 QString("Convert All 14 Car Files From Source Filetype To Destination Filetype"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

// The program-browse dialog: its state at creation, the OK rule of its file-name edit, its file,
// filter and drive lists, its state between showings, and its lists never moving the current
// directory that the main window's commands work in.
#include "Main.h"
#include "TestSupport.h"
#include "Unit4.h"
#include "Unit6.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {
// Every test hands this text to its LivrixRun. Both entries name a program that is neither in the
// test's place nor the recorder, so a path later found to be the recorder's must have come through
// the dialogs.
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";

// A place with programs of several kinds beside the main window's car files.
QList<QPair<QString, QByteArray>> Files()
{
    // `.hidden.exe` fits the exe mask, so only its being hidden keeps it out of the list. The
    // mixed letter case shows that matching and sorting both ignore case, and the `.keep` entry is
    // there to give `tools/empty` a path to be made from.
    return {{"FERRARI.JAM", "jam"},    {"tools/PAINT.EXE", "x"},  {"tools/varnex.exe", "x"},
            {"tools/gimp", "x"},       {"tools/readme.txt", "x"}, {"tools/.hidden.exe", "x"},
            {"tools/empty/.keep", ""}, {"tools/sub/x.exe", "x"}};
}

TFileListBox *Files1()
{
    return BtnRightDlg1->FileListBox1;
}

// Runs `body` while the dialog is shown modally, as the user sees it, then ends it with Cancel.
void WhileShown(LivrixRun &run, const std::function<void()> &body)
{
    // The handler must be in place before ShowModal, which runs it. It keeps a copy of `body`, but
    // what `body` captures by reference belongs to the calling test and has to outlive the
    // showing.
    run.answerModal = [body](TForm *form) {
        body();
        // A result that `body` set itself stands. A failed QVERIFY or QCOMPARE inside `body`
        // returns from `body` alone, so this line still ends the dialog, and the test goes on
        // after WhileShown.
        if (form->ModalResult() == mrNone)
            form->SetModalResult(mrCancel);
    };
    BtnRightDlg1->ShowModal();
}
} // namespace

// Each test builds its own LivrixRun before it reads the global forms, and takes pointers to their
// controls only after that. Keep this order in new tests.
class BrowseTest : public QObject {
    Q_OBJECT

private slots:
    void stateAtCreation()
    {
        LivrixRun run(BothPaths, Files());
        QCOMPARE(BtnRightDlg1->Caption(), QString("Dialog"));
        QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("*.exe"));
        QVERIFY(!BtnRightDlg1->OKBtn->Enabled());
        QVERIFY(BtnRightDlg1->CancelBtn->Enabled());
        QCOMPARE(BtnRightDlg1->FilterComboBox1->Items(),
                 QStringList({"Exe Files (*.EXE)", "All Files   (*.*)"}));
        // The mask is lower case although the item shows `*.EXE`. The OK rule compares the edit's
        // text exactly, so the two spellings are not interchangeable here.
        QCOMPARE(BtnRightDlg1->FilterComboBox1->Mask(), QString("*.exe"));
        QCOMPARE(BtnRightDlg1->DirectoryListBox1->Directory(), run.place.Path());
        // Only a prefix is checked, because the root that holds the test's place differs between
        // machines.
        QVERIFY(run.place.Path().startsWith(BtnRightDlg1->DriveComboBox1->Drive()));
    }

    void okRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("the exe mask") << "*.exe" << false;
        QTest::newRow("the all-files mask") << "*.*" << false;
        QTest::newRow("empty") << "" << false;
        // The rule knows the two masks by their exact spelling: in upper case this counts as a
        // typed text and enables OK.
        QTest::newRow("upper-case mask") << "*.EXE" << true;
        QTest::newRow("a name") << "gimp" << true;
        QTest::newRow("another mask") << "*.com" << true;
        // The text is not trimmed before the test for emptiness, so one blank is enough.
        QTest::newRow("a blank") << " " << true;
        QTest::newRow("a path with a wildcard") << "sub/x*" << true;
    }
    void okRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, okEnabled);
        LivrixRun run(BothPaths, Files());
        // Start from the opposite state, so that the rule itself must set it.
        BtnRightDlg1->FileEdit1->SetText(okEnabled ? "*.exe" : "something");
        // This proves that the opposite state was really reached. For "gimp" the edit first holds
        // "*.exe" with OK off; for the empty text it first holds "something" with OK on.
        QCOMPARE(BtnRightDlg1->OKBtn->Enabled(), !okEnabled);
        BtnRightDlg1->FileEdit1->SetText(text);
        QCOMPARE(BtnRightDlg1->OKBtn->Enabled(), okEnabled);
    }

    void fileListWritesIntoTheEdit()
    {
        LivrixRun run(BothPaths, Files());
        WhileShown(run, [&] {
            BtnRightDlg1->DirectoryListBox1->SetDirectory(run.place.File("tools"));
            // The exe mask ignores letter case and hidden files.
            QCOMPARE(Files1()->Items(), QStringList({"PAINT.EXE", "varnex.exe"}));
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("*.exe"));
            QVERIFY(!BtnRightDlg1->OKBtn->Enabled());

            // Index 1 is `varnex.exe`, since the list is sorted without regard to case.
            Files1()->SelectIndex(1);
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("varnex.exe"));
            QVERIFY(BtnRightDlg1->OKBtn->Enabled());

            // All files: programs on Linux rarely end in ".exe".
            BtnRightDlg1->FilterComboBox1->Pick(1);
            // A sort by character code would put `PAINT.EXE` before `gimp`. The subdirectories
            // `empty` and `sub` must not appear among the files.
            QCOMPARE(Files1()->Items(), QStringList({"gimp", "PAINT.EXE", "readme.txt", "varnex.exe"}));
            // Picking a filter drops the selection, so the new mask replaces `varnex.exe` in the
            // edit and OK goes off again.
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("*.*"));
            QVERIFY(!BtnRightDlg1->OKBtn->Enabled());
            Files1()->SelectIndex(Files1()->Items().indexOf("gimp"));
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("gimp"));
            QVERIFY(BtnRightDlg1->OKBtn->Enabled());

            // A change of directory clears the selection: the mask comes back.
            BtnRightDlg1->DirectoryListBox1->SetDirectory(run.place.File("tools/empty"));
            // The directory holds only `.keep`, which stays out even under the all-files mask
            // because it is hidden.
            QVERIFY(Files1()->Items().isEmpty());
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("*.*"));
            QVERIFY(!BtnRightDlg1->OKBtn->Enabled());
            // Wherever the cursor stands, the typed letter makes the text differ from "*.*", which
            // is all the OK rule needs.
            QTest::keyClicks(BtnRightDlg1->FileEdit1->Widget(), "x");
            QVERIFY(BtnRightDlg1->OKBtn->Enabled());
            QCOMPARE(QDir::currentPath(), run.place.Path());
        });
    }

    // Programs here have no extension: the exe filter also lists what the user may execute. The
    // arrow keys choose among them as the mouse does.
    void programsWithoutExtension()
    {
        LivrixRun run(BothPaths, {{"progs/paint", "#!/bin/sh\n"},
                                  {"progs/notes", "x"},
                                  {"progs/TOOL.EXE", "x"},
                                  {"progs/bin/.keep", ""}});
        // Of the two files without an extension only `paint` gets the execute bit, so the exe
        // filter must list it and leave out `notes`. `TOOL.EXE` gets no such bit here and is
        // listed for its name. The directory `bin` must stay out, though directories carry execute
        // bits too.
        QVERIFY(QFile::setPermissions(run.place.File("progs/paint"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        WhileShown(run, [&] {
            // Keyboard focus needs an active window; without it the SetFocus below might not take
            // effect.
            QApplication::setActiveWindow(BtnRightDlg1->Window());
            BtnRightDlg1->DirectoryListBox1->SetDirectory(run.place.File("progs"));
            QCOMPARE(Files1()->Items(), QStringList({"paint", "TOOL.EXE"}));
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("*.exe"));
            QVERIFY(!BtnRightDlg1->OKBtn->Enabled());

            Files1()->SetFocus();
            // Lets pending focus events arrive before the first key is sent.
            QApplication::processEvents();
            // Nothing is selected yet, so Down must land on the first entry, not the second.
            QTest::keyClick(Files1()->Widget(), Qt::Key_Down);
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("paint"));
            QVERIFY(BtnRightDlg1->OKBtn->Enabled());
            QTest::keyClick(Files1()->Widget(), Qt::Key_End);
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("TOOL.EXE"));

            BtnRightDlg1->FilterComboBox1->Pick(1);
            QCOMPARE(Files1()->Items(), QStringList({"notes", "paint", "TOOL.EXE"}));
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("*.*"));
            // The filter change cleared the selection, so Home must select the first entry afresh
            // and write it into the edit.
            QTest::keyClick(Files1()->Widget(), Qt::Key_Home);
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("notes"));
        });
    }

    void navigationLeavesTheCurrentDirectory()
    {
        LivrixRun run(BothPaths, Files());
        run.Start();
        const QString start = run.place.Path();
        // Checks both the process's directory and the one the main window's list shows. A failure
        // returns from this lambda only, so the later steps still run; `step` tells which one
        // failed.
        auto unchanged = [&](const char *step) {
            QVERIFY2(QDir::currentPath() == start, step);
            QVERIFY2(FileCtrls->DirectoryListBox1->Directory() == start, step);
        };
        TDirectoryListBox *directories = BtnRightDlg1->DirectoryListBox1;
        // Fixed roots keep the drive loop below to two known directories instead of whatever the
        // machine has mounted.
        BtnRightDlg1->DriveComboBox1->SetRoots({"/", run.place.File("tools/empty")});
        WhileShown(run, [&] {
            directories->SetDirectory(run.place.File("tools"));
            unchanged("setting the directory");
            const int sub = directories->Items().indexOf("sub");
            // Guards OpenEntry against the -1 that indexOf gives for a missing name.
            QVERIFY(sub >= 0);
            directories->OpenEntry(sub);
            QCOMPARE(directories->Directory(), run.place.File("tools/sub"));
            unchanged("opening a directory");
            // Entry 0 is the root, whatever directory is open.
            directories->OpenEntry(0);
            QCOMPARE(directories->Directory(), QString("/"));
            unchanged("opening the root");
            BtnRightDlg1->FilterComboBox1->Pick(1);
            // Back to the exe filter, so that index 0 further down is `PAINT.EXE`.
            BtnRightDlg1->FilterComboBox1->Pick(0);
            unchanged("picking filters");
            for (const QString &drive : BtnRightDlg1->DriveComboBox1->Items()) {
                BtnRightDlg1->DriveComboBox1->PickDrive(drive);
                unchanged("picking a drive");
            }
            // The drive loop ends in whichever directory the last drive shows; this returns to one
            // that has files to select.
            directories->SetDirectory(run.place.File("tools"));
            Files1()->SelectIndex(0);
            unchanged("selecting a file");
        });
        // Closing must not carry the directory chosen in the dialog over to the main window
        // either.
        unchanged("closing the dialog");
    }

    void mainWindowCommandsStillWorkWhereTheyDid()
    {
        // Browse elsewhere and take the program: Convert Image still runs in the main window's directory.
        LivrixRun run(BothPaths, Files());
        Recorder recorder(run.place.File("record.log"));
        run.Start();
        // One handler answers both dialogs. The click on Button2 brings up the browse dialog, so
        // the handler is entered again for BtnRightDlg1 and returns before BtnRightDlg's OK is
        // clicked.
        run.answerModal = [&](TForm *form) {
            if (form == BtnRightDlg) {
                BtnRightDlg->Edit2->SetText(run.place.File("tools/varnex.exe"));
                BtnRightDlg->Button2->Click();
                BtnRightDlg->OKBtn->Click();
            } else if (form == BtnRightDlg1) {
                // Wander off, then pick the recorder by name among all files of its directory.
                BtnRightDlg1->DirectoryListBox1->OpenEntry(0);
                BtnRightDlg1->DirectoryListBox1->SetDirectory(QFileInfo(Recorder::Program()).path());
                // The filter comes before the selection, because a filter change clears it. The
                // recorder is then found whether or not its name ends in ".exe".
                BtnRightDlg1->FilterComboBox1->Pick(1);
                Files1()->SelectIndex(Files1()->Items().indexOf(QFileInfo(Recorder::Program()).fileName()));
                BtnRightDlg1->OKBtn->Click();
            }
        };
        FileCtrls->BitBtn5->Click();
        // The dialog gives the directory and the name joined into a full path, replacing the text
        // put into Edit2 before browsing.
        QCOMPARE(ConverterPath, Recorder::Program());
        QCOMPARE(QDir::currentPath(), run.place.Path());
        FileCtrls->FileListBox1->SelectIndex(0);
        FileCtrls->BitBtn1->Click();
        const QList<Recording> runs = recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        // The arguments below are bare file names, so they reach the right files only when the
        // converter starts in this directory.
        QCOMPARE(runs[0].cwd, run.place.Path());
        // `mid(1)` drops the first element, the program itself.
        QCOMPARE(runs[0].argv.mid(1), QStringList({"-jFERRARI.JAM", "-bFERRARI.bmp"}));
    }

    void anotherDriveShowsItsCurrentDirectory()
    {
        LivrixRun run(BothPaths, Files());
        TDriveComboBox *drives = BtnRightDlg1->DriveComboBox1;
        // A second drive of the test's own: the drive list takes any directory as a root.
        const QString other = run.place.File("tools/empty");
        drives->SetRoots({"/", other});
        WhileShown(run, [&] {
            BtnRightDlg1->DirectoryListBox1->SetDirectory(run.place.File("tools"));
            // `tools` lies under "/" but not inside `tools/empty`, so the first drive is the one
            // that holds it.
            QCOMPARE(drives->Drive(), QString("/"));
            Files1()->SelectIndex(0);
            QVERIFY(BtnRightDlg1->OKBtn->Enabled());

            drives->PickDrive(other);
            QCOMPARE(BtnRightDlg1->DirectoryListBox1->Directory(), other);
            QCOMPARE(BtnRightDlg1->FileEdit1->Text(), QString("*.exe"));
            QVERIFY(!BtnRightDlg1->OKBtn->Enabled());
            // Back on the first drive: the directory last shown there.
            drives->PickDrive("/");
            QCOMPARE(BtnRightDlg1->DirectoryListBox1->Directory(), run.place.File("tools"));
        });
        // A directory set from code switches the drive as well.
        BtnRightDlg1->DirectoryListBox1->SetDirectory(other);
        // Both roots contain this path; the closer one, not "/", must be chosen.
        QCOMPARE(drives->Drive(), other);
        QCOMPARE(QDir::currentPath(), run.place.Path());
    }

    void dialogsEndWithTheirResults_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("result");
        // The numbers in `way` are the cases of the switch in the test below; keep the two in
        // step.
        QTest::newRow("OK button") << 0 << int(mrOk);
        QTest::newRow("Enter") << 1 << int(mrOk);
        QTest::newRow("Cancel button") << 2 << int(mrCancel);
        QTest::newRow("Esc") << 3 << int(mrCancel);
        QTest::newRow("system menu") << 4 << int(mrCancel);
    }
    void dialogsEndWithTheirResults()
    {
        QFETCH(int, way);
        QFETCH(int, result);
        LivrixRun run(BothPaths, Files());
        run.Start();
        run.answerModal = [way](TForm *form) {
            // With a name in the edit OK is enabled, which the first two ways depend on. The other
            // three must give mrCancel in spite of it.
            BtnRightDlg1->FileEdit1->SetText("gimp");
            switch (way) {
            case 0:
                BtnRightDlg1->OKBtn->Click();
                break;
            case 1:
                BtnRightDlg1->PressDialogKey(Keys::Enter);
                break;
            case 2:
                BtnRightDlg1->CancelBtn->Click();
                break;
            case 3:
                BtnRightDlg1->PressDialogKey(Keys::Escape);
                break;
            case 4:
                // Closes the window itself, past the dialog's buttons and keys, and must still
                // count as Cancel.
                form->Window()->close();
                break;
            }
        };
        // Unlike WhileShown, this handler sets no result of its own, so each way has to end the
        // dialog by itself.
        QCOMPARE(BtnRightDlg1->ShowModal(), result);
        QVERIFY(!BtnRightDlg1->Window()->isVisible());
    }
};

// The tests show widgets and send them keys, so they need the application object that this macro
// creates.
QTEST_MAIN(BrowseTest)
#include "tst_browse.moc"

// The preferences dialog: its opening by itself while a path is missing, the OK rule, the
// Preferences button, and browsing for the two programs through the program-browse dialog.
#include "Main.h"
#include "Proposals.h"
#include "TestSeam.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit6.h"
#include "base/SysUtils.h"

#include <QDir>
#include <QtTest>

namespace {
// With both values filled a start finds no missing path and opens no dialog, so tests that begin
// from this text open the preferences themselves through BitBtn5. The two values also serve as the
// "unchanged" result after a Cancel.
const QByteArray BothPaths = "[Main]\nBmpEditor=/opt/paint/paint\nVarnexPath=/opt/varnex/varnex\n";

// Gives the tests an entry to select: SelectIndex(0) on this list is what turns BitBtn6 on.
QList<QPair<QString, QByteArray>> CarFiles()
{
    return {{"FERRARI.JAM", "jam"}, {"LOTUS.JAM", "jam"}};
}

// What the preferences dialog showed when it came up.
struct Showing {
    // Filled by position from Edit1 and Edit2, in that order. Both are strings, so swapping them
    // here would still compile and mix up the two programs in every check.
    QString editor, converter;
    bool okEnabled = false;
    bool convertAllEnabled = false;
};

// Answers the preferences dialog with `onPreferences` and the browse dialog with `onBrowse`; any
// other modal window, and a dialog whose answer set no result, ends with Cancel.
void AnswerDialogs(LivrixRun &run, std::function<void()> onPreferences, std::function<void()> onBrowse = {})
{
    // The handler holds copies of both callbacks, but the tests' lambdas refer to their locals, so
    // those locals must live until the last dialog of the run has been answered. A later call
    // replaces the handler, which lets a test cancel the start and then watch the next showing.
    run.answerModal = [onPreferences, onBrowse](TForm *form) {
        // An empty std::function tests as false. Passing {} therefore just cancels the dialog,
        // where calling it would throw.
        if (form == BtnRightDlg && onPreferences)
            onPreferences();
        if (form == BtnRightDlg1 && onBrowse)
            onBrowse();
        // A callback that only reads the dialog ends up here and is cancelled; one that clicked OK
        // or set a result keeps it. Without this fallback the dialog would be left with no result
        // to end on.
        if (form->ModalResult() == mrNone)
            form->SetModalResult(mrCancel);
    };
}

// run.modals holds one entry per showing, repeats included, so counting a form gives how often it
// came up. The cast fixes the type, because QCOMPARE wants the same type on both sides.
int PreferencesShowings(const LivrixRun &run)
{
    return int(run.modals.count(BtnRightDlg));
}

// The ways by which the main window becomes active again. The test needs them apart because only a
// return from the viewer may reopen the preferences.
enum Return {
    ViewerClosed,
    MainClickedWhileViewerOpen,
    AboutBoxClosed,
    PreferencesClosed,
    OtherProgramAndBack
};

// ---- A machine to find programs on, inside the run's place ----

// Where Livrix is installed in the fixture: the converter lies in usr/libexec/livrix beside the
// program's usr/bin, as the installed tree puts it.
const QString InstalledProgramFolder = "usr/bin";
// PutProgram recognises the converter by comparing with exactly this text, so fixtures must name
// it through this constant; another spelling of the same path would get the small shell script
// instead.
const QString InstalledConverter = "usr/libexec/livrix/varnex";

// "%p" in a fixture's text stands for the run's place.
QString Placed(const LivrixRun &run, const QString &text)
{
    // QString::replace changes its object, hence the temporary copy. Every occurrence is replaced,
    // so "%p/first:%p/second" becomes two absolute entries, while a text without "%p", the empty
    // one included, comes back as it was.
    return QString(text).replace("%p", run.place.Path());
}

// Puts a file into the place, executable or not; the installed converter is the built stand-in.
void PutProgram(const LivrixRun &run, const QString &relative, bool executable)
{
    const QString path = run.place.File(relative);
    if (relative == InstalledConverter) {
        // QFile::copy does not create directories, so the target's folder has to be there first.
        QDir().mkpath(run.place.File("usr/libexec/livrix"));
        // QFile::copy refuses an existing target, so the converter can be put only once per run. A
        // failing QVERIFY leaves just this helper; the calling test is marked as failed but goes
        // on.
        QVERIFY(QFile::copy(LIVRIX_TOOLS_DIR "/varnex", path));
    } else {
        run.place.Write(relative, "#!/bin/sh\nexit 0\n");
    }
    // The permissions are set in full, not added to. The copied converter brings its execute bit
    // along, and a row that wants it as a plain file depends on that bit being taken away here.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QVERIFY(QFile::setPermissions(path, permissions));
}

// A machine with Livrix installed and kolourpaint on its PATH.
void InstalledMachine(const LivrixRun &run)
{
    // To be called after the run exists, as the paths lie in its place, and before Start(), which
    // may already show the proposals.
    PutProgram(run, InstalledConverter, true);
    PutProgram(run, "paint/kolourpaint", true);
    TestSeam::SetProposalPlaces(
        Proposals::TPlaces{run.place.File(InstalledProgramFolder), run.place.File("paint")});
}
} // namespace

// Lets Return travel through a QTest data column. The macro specialises a template of the global
// namespace, so it has to stand outside the unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(Return)

class PreferencesTest : public QObject {
    Q_OBJECT

private slots:
    // Empty settings leave both paths missing, so Start() itself brings the dialog up. No proposal
    // places are set, and the edits are expected to be empty.
    void firstStartOpensThePreferences()
    {
        LivrixRun run(QByteArray(), CarFiles());
        QList<Showing> showings;
        // The states are recorded while the dialog is open, because Start() returns only after it
        // has been answered. Nothing here sets a result, so the showing ends with Cancel.
        AnswerDialogs(run, [&] {
            showings << Showing{BtnRightDlg->Edit1->Text(), BtnRightDlg->Edit2->Text(),
                                BtnRightDlg->OKBtn->Enabled(), FileCtrls->BitBtn6->Enabled()};
        });
        run.Start();
        QCOMPARE(run.modals, QList<TForm *>({BtnRightDlg}));
        QCOMPARE(BtnRightDlg->Caption(), QString("Livrix Preferences"));
        QCOMPARE(showings.size(), 1);
        QCOMPARE(showings[0].editor, QString());
        QCOMPARE(showings[0].converter, QString());
        QVERIFY(!showings[0].okEnabled);
        QVERIFY(!showings[0].convertAllEnabled);

        // Cancel: nothing is set and Convert All stays off until the file selection changes.
        QVERIFY(EditorPath.isEmpty() && ConverterPath.isEmpty());
        QVERIFY(!FileCtrls->BitBtn6->Enabled());
        QCOMPARE(Application->ActiveForm(), FileCtrls);
        // Selecting a file turns the button on although both paths are still empty: its state
        // follows the selection again and not the paths.
        FileCtrls->FileListBox1->SelectIndex(0);
        QVERIFY(FileCtrls->BitBtn6->Enabled());
        QVERIFY(run.boxes.isEmpty());
    }

    void reopensOnlyOnReturnFromTheViewer_data()
    {
        QTest::addColumn<Return>("way");
        QTest::addColumn<bool>("reopens");
        // The first two rows show the viewer before the main window becomes active again. The last
        // row activates the main window in the same way without a viewer, which proves that
        // activation alone does not reopen the dialog.
        QTest::newRow("viewer closed") << ViewerClosed << true;
        QTest::newRow("main window clicked while the viewer is open") << MainClickedWhileViewerOpen << true;
        QTest::newRow("about box closed") << AboutBoxClosed << false;
        QTest::newRow("preferences closed") << PreferencesClosed << false;
        QTest::newRow("another program and back") << OtherProgramAndBack << false;
    }
    // Starts with both paths empty and cancels, then returns to the main window in one of the ways
    // and counts the additional showings. The paths stay empty throughout, so only the way
    // decides.
    void reopensOnlyOnReturnFromTheViewer()
    {
        QFETCH(Return, way);
        QFETCH(bool, reopens);
        LivrixRun run(QByteArray(), CarFiles());
        AnswerDialogs(run, {});
        run.Start();
        // The cancelled first showing left the button off. It has to be on before the return, or
        // the check at the end could not tell an automatic opening from none.
        FileCtrls->FileListBox1->SelectIndex(0);
        QVERIFY(FileCtrls->BitBtn6->Enabled());
        const int before = PreferencesShowings(run);
        QCOMPARE(before, 1);

        switch (way) {
        case ViewerClosed:
            Form1->Show();
            Form1->Close();
            break;
        case MainClickedWhileViewerOpen:
            Form1->Show();
            // Reports the main form as activated while Form1 is still shown, so this return is
            // noticed without the viewer having been closed.
            Application->FormActivated(FileCtrls);
            break;
        case AboutBoxClosed:
            FileCtrls->BitBtn4->Click();
            break;
        case PreferencesClosed:
            FileCtrls->BitBtn5->Click();
            break;
        case OtherProgramAndBack:
            Application->FormActivated(FileCtrls);
            break;
        }
        // The button's own showing is no reopening and is taken off. For PreferencesClosed the
        // count goes from 1 to 2, and 2 - 1 - 1 gives 0; for a closed viewer it is 2 - 1 - 0,
        // which gives 1.
        const int opened = PreferencesShowings(run) - before - (way == PreferencesClosed ? 1 : 0);
        QCOMPARE(opened, reopens ? 1 : 0);
        // Only the automatic opening turns Convert All off.
        QCOMPARE(FileCtrls->BitBtn6->Enabled(), !reopens);
        QCOMPARE(Application->ActiveForm(), FileCtrls);
    }

    void okAtFirstStartSetsThePathsAndConvertAll()
    {
        LivrixRun run(QByteArray(), CarFiles());
        // Starts with the value that fails the check, so the test also fails if the dialog never
        // came up.
        bool okBeforeTyping = true;
        AnswerDialogs(run, [&] {
            okBeforeTyping = BtnRightDlg->OKBtn->Enabled();
            // Both edits must be filled before the click, since OK is off until neither is empty.
            BtnRightDlg->Edit1->SetText("/opt/paint/paint");
            BtnRightDlg->Edit2->SetText("/opt/varnex/varnex");
            BtnRightDlg->OKBtn->Click();
        });
        run.Start();
        QVERIFY(!okBeforeTyping);
        QCOMPARE(EditorPath, QString("/opt/paint/paint"));
        QCOMPARE(ConverterPath, QString("/opt/varnex/varnex"));
        // Unlike Cancel, OK brings the button back at once, without a new selection in the file
        // list.
        QVERIFY(FileCtrls->BitBtn6->Enabled());
        // With both paths set, the return from the viewer opens nothing.
        Form1->Show();
        Form1->Close();
        // Still the single showing from the start.
        QCOMPARE(PreferencesShowings(run), 1);
    }

    // ---------------------------------------------------------------------------------------------
    // What a first start proposes

    void firstStartProposesWhatThisMachineHas_data()
    {
        // Texts may hold "%p", which the test replaces once the run has a place. The entries of
        // programs are created executable, those of plainFiles are not; editor and converter are
        // the expected proposals, empty where nothing may be proposed.
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("searchPath");
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QStringList>("plainFiles");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("converter");
        const QString installed = "%p/" + InstalledProgramFolder;
        const QString converter = "%p/" + InstalledConverter;
        // Also covers two details of PATH: "%p/empty" is never created and must be passed over,
        // and the trailing slash of "%p/paint/" must not end up doubled in the proposal.
        QTest::newRow("installed, an editor on PATH")
            << installed << "%p/empty:%p/paint/" << QStringList{InstalledConverter, "paint/kolourpaint"}
            << QStringList() << "%p/paint/kolourpaint" << converter;
        // krita lies in the earlier folder and gimp in the later one, yet gimp is expected: each
        // editor is looked for in all folders before the next editor gets its turn. A search
        // folder by folder would give krita.
        QTest::newRow("the editors' order before PATH's")
            << installed << "%p/first:%p/second"
            << QStringList{InstalledConverter, "first/krita", "second/gimp"} << QStringList()
            << "%p/second/gimp" << converter;
        // These paths are absolute and hold no "%p", so they point at the build's own converter.
        // With an empty search path no editor is found, which leaves OK off.
        QTest::newRow("the build tree")
            << LIVRIX_BINARY_DIR "/src/app"
            << "" << QStringList() << QStringList() << "" << LIVRIX_TOOLS_DIR "/varnex";
        QTest::newRow("only an editor") << "%p/" + InstalledProgramFolder << "%p/paint"
                                        << QStringList{"paint/mtpaint"} << QStringList() << "%p/paint/mtpaint"
                                        << "";
        // A relative or empty PATH entry would mean the current directory, which is the place here.
        QTest::newRow("relative and empty PATH entries, no program folder")
            << ""
            << "paint::." << QStringList{"paint/gimp", "pinta"} << QStringList() << ""
            << "";
        // Both files exist at the places searched and lack only the execute bit, so this row fails
        // if mere existence is taken as enough.
        QTest::newRow("files that may not be run")
            << installed << "%p/paint" << QStringList() << QStringList{InstalledConverter, "paint/gimp"} << ""
            << "";
        QTest::newRow("nothing found") << installed << "%p/paint" << QStringList() << QStringList() << ""
                                       << "";
    }
    // Compares what the dialog shows at a first start with the row's expectation, and makes sure
    // that showing a proposal does not yet set a path.
    void firstStartProposesWhatThisMachineHas()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, searchPath);
        QFETCH(QStringList, programs);
        QFETCH(QStringList, plainFiles);
        QFETCH(QString, editor);
        QFETCH(QString, converter);
        LivrixRun run(QByteArray(), CarFiles());
        // The files have to be in place before Start(), which is when the dialog opens and shows
        // what was found.
        for (const QString &program : programs)
            PutProgram(run, program, true);
        for (const QString &file : plainFiles)
            PutProgram(run, file, false);
        // Has to follow the run's construction, because "%p" needs its place, and come before
        // Start().
        TestSeam::SetProposalPlaces(Proposals::TPlaces{Placed(run, programFolder), Placed(run, searchPath)});
        QList<Showing> showings;
        QStringList sharedWhileOpen;
        AnswerDialogs(run, [&] {
            showings << Showing{BtnRightDlg->Edit1->Text(), BtnRightDlg->Edit2->Text(),
                                BtnRightDlg->OKBtn->Enabled(), FileCtrls->BitBtn6->Enabled()};
            // Read while the dialog is open, because a look after the Cancel alone would miss
            // paths that were set early and then put back.
            sharedWhileOpen << EditorPath << ConverterPath;
        });
        run.Start();
        QCOMPARE(showings.size(), 1);
        QCOMPARE(showings[0].editor, Placed(run, editor));
        QCOMPARE(showings[0].converter, Placed(run, converter));
        // One proposal is not enough: with only mtpaint found, the editor is filled, the converter
        // is empty and OK stays off.
        QCOMPARE(showings[0].okEnabled, !editor.isEmpty() && !converter.isEmpty());
        QVERIFY(!showings[0].convertAllEnabled);
        // The proposals are texts of the edits only, and Cancel keeps it so.
        QCOMPARE(sharedWhileOpen, QStringList({"", ""}));
        QVERIFY(EditorPath.isEmpty() && ConverterPath.isEmpty());
    }

    // Runs through two automatic showings: the one at the start is cancelled, the one after the
    // viewer is accepted. The second must offer the same proposals again, as the Cancel stored
    // nothing.
    void proposalsComeBackUntilOk()
    {
        LivrixRun run(QByteArray(), CarFiles());
        InstalledMachine(run);
        QList<Showing> showings;
        AnswerDialogs(run, [&] {
            showings << Showing{BtnRightDlg->Edit1->Text(), BtnRightDlg->Edit2->Text(),
                                BtnRightDlg->OKBtn->Enabled(), FileCtrls->BitBtn6->Enabled()};
            // The showing was appended just above, so a size of 2 means the second one. The first
            // falls through to Cancel.
            if (showings.size() == 2)
                BtnRightDlg->OKBtn->Click();
        });
        run.Start();
        QVERIFY(EditorPath.isEmpty() && ConverterPath.isEmpty());
        // Showing and closing the viewer is the return that opens the preferences again while a
        // path is empty.
        Form1->Show();
        Form1->Close();
        QCOMPARE(showings.size(), 2);
        for (const Showing &showing : showings) {
            QCOMPARE(showing.editor, run.place.File("paint/kolourpaint"));
            QCOMPARE(showing.converter, run.place.File(InstalledConverter));
            QVERIFY(showing.okEnabled);
        }
        // After OK the proposals have become the shared paths, although nobody typed into the
        // edits.
        QCOMPARE(EditorPath, run.place.File("paint/kolourpaint"));
        QCOMPARE(ConverterPath, run.place.File(InstalledConverter));
        QVERIFY(FileCtrls->BitBtn6->Enabled());
        // Both set: the next return from the viewer opens nothing.
        Form1->Show();
        Form1->Close();
        QCOMPARE(showings.size(), 2);
    }

    void onlyTheEmptyPathIsProposed_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("converter");
        // The machine also has a kolourpaint that could be proposed, so this row shows that a
        // stored path wins over a found program.
        QTest::newRow("editor stored")
            << QByteArray("[Main]\nBmpEditor=/opt/paint/paint\n") << "/opt/paint/paint"
            << "%p/" + InstalledConverter;
        QTest::newRow("converter stored")
            << QByteArray("[Main]\nVarnexPath=/opt/varnex/varnex\n") << "%p/paint/kolourpaint"
            << "/opt/varnex/varnex";
    }
    // One stored path and one missing path make the dialog open by itself. Both programs can be
    // found on the machine, so a proposal that overwrote the stored path would show.
    void onlyTheEmptyPathIsProposed()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, editor);
        QFETCH(QString, converter);
        LivrixRun run(settings, CarFiles());
        InstalledMachine(run);
        QStringList shown;
        // Edit1 goes in first, then Edit2, to match the order of the expected list.
        AnswerDialogs(run, [&] { shown << BtnRightDlg->Edit1->Text() << BtnRightDlg->Edit2->Text(); });
        run.Start();
        QCOMPARE(shown, QStringList({Placed(run, editor), Placed(run, converter)}));
    }

    // After a Cancel at the first start the user goes to the Preferences button: it proposes what
    // this machine has for every empty path, and only for an empty one.
    void thePreferencesButtonProposesForAnEmptyPath_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("converter");
        QTest::newRow("both empty") << QByteArray() << "%p/paint/kolourpaint"
                                    << "%p/" + InstalledConverter;
        QTest::newRow("converter empty")
            << QByteArray("[Main]\nBmpEditor=/opt/paint/paint\n") << "/opt/paint/paint"
            << "%p/" + InstalledConverter;
        QTest::newRow("both set") << BothPaths << "/opt/paint/paint"
                                  << "/opt/varnex/varnex";
    }
    void thePreferencesButtonProposesForAnEmptyPath()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, editor);
        QFETCH(QString, converter);
        LivrixRun run(settings, CarFiles());
        InstalledMachine(run);
        // Cancels the showing that the start brings up in the rows with an empty path. With both
        // paths set the start opens nothing and this answer is not used.
        AnswerDialogs(run, {});
        run.Start();
        Showing showing;
        // Starts as true so that the check for a hidden label cannot pass unless the callback
        // really ran.
        bool reasonShown = true;
        QSize size;
        // Replaces the first answer, so that what is recorded belongs to the button's showing and
        // not to the one at the start.
        AnswerDialogs(run, [&] {
            showing = Showing{BtnRightDlg->Edit1->Text(), BtnRightDlg->Edit2->Text(),
                              BtnRightDlg->OKBtn->Enabled(), FileCtrls->BitBtn6->Enabled()};
            reasonShown = BtnRightDlg->ReasonLabel->Visible();
            size = QSize(BtnRightDlg->ClientWidth(), BtnRightDlg->ClientHeight());
        });
        FileCtrls->BitBtn5->Click();
        QCOMPARE(showing.editor, Placed(run, editor));
        QCOMPARE(showing.converter, Placed(run, converter));
        QVERIFY(showing.okEnabled);
        // Opened by the button, the dialog has nothing to explain and its described size.
        QVERIFY(!reasonShown);
        QCOMPARE(size, QSize(366, 126));
        // Cancel keeps what was stored.
        QCOMPARE(ConverterPath, settings == BothPaths ? QString("/opt/varnex/varnex") : QString());
    }

    // Opened by itself, the dialog says why in one line below the paths, for the paths that are empty.
    void theFirstStartSaysWhyItOpened_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("reason");
        // The wording depends on which paths are empty: one text for both, and one for each path
        // alone.
        QTest::newRow("both empty") << QByteArray() << "Opened by itself: Livrix needs both paths to work.";
        QTest::newRow("editor empty") << QByteArray("[Main]\nVarnexPath=/opt/varnex/varnex\n")
                                      << "Opened by itself: the BMP-Editor's path is empty.";
        QTest::newRow("converter empty") << QByteArray("[Main]\nBmpEditor=/opt/paint/paint\n")
                                         << "Opened by itself: the path of VARNEX is empty.";
    }
    void theFirstStartSaysWhyItOpened()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, reason);
        LivrixRun run(settings, CarFiles());
        QString shown;
        QRect line;
        QSize size;
        AnswerDialogs(run, [&] {
            // A hidden label counts as an empty text, so a right caption that nobody can see fails
            // the comparison too.
            shown = BtnRightDlg->ReasonLabel->Visible() ? BtnRightDlg->ReasonLabel->Caption() : QString();
            // Position and size have to be taken while the dialog is open, as the line is gone and
            // the window small again once it closes. QRect::bottom() is the last row inside the
            // rectangle, so a line that fits has a bottom below the window's height.
            line = BtnRightDlg->ReasonLabel->Widget()->geometry();
            size = QSize(BtnRightDlg->ClientWidth(), BtnRightDlg->ClientHeight());
        });
        run.Start();
        QCOMPARE(shown, reason);
        // Below the described window, which grows by the line; every described control keeps its place.
        QVERIFY(line.top() >= 126 && line.bottom() < size.height());
        QCOMPARE(size.width(), 366);
        QCOMPARE(BtnRightDlg->Bevel1->Widget()->geometry(), QRect(8, 8, 261, 109));
        QCOMPARE(BtnRightDlg->CancelBtn->Widget()->geometry(), QRect(280, 80, 77, 27));
        // The line fits the window's width.
        QVERIFY(BtnRightDlg->ReasonLabel->Widget()->sizeHint().width() <= line.width());
        // After closing, the label is hidden and the size is back to 366 x 126. A later opening
        // through the button therefore starts without the line.
        QVERIFY(!BtnRightDlg->ReasonLabel->Visible());
        QCOMPARE(QSize(BtnRightDlg->ClientWidth(), BtnRightDlg->ClientHeight()), QSize(366, 126));
    }

    // Cancel at the first start, then a command that needs the converter: the box says which program
    // is missing and where it is set, instead of a start of nothing.
    void aCommandWithoutTheConverterSaysWhereToSetIt_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("Convert Image") << false;
        QTest::newRow("View Image") << true;
    }
    // Cancelling the first start leaves the converter empty; the command is then given through its
    // button. It must end in exactly one error box, with the preferences from the start as the
    // only modal window of the whole run.
    void aCommandWithoutTheConverterSaysWhereToSetIt()
    {
        QFETCH(bool, view);
        LivrixRun run(QByteArray(), CarFiles());
        AnswerDialogs(run, {});
        run.Start();
        QVERIFY(ConverterPath.isEmpty());
        // The commands work on a selected file, so one is chosen first; what stops them is then
        // the empty converter path alone.
        FileCtrls->FileListBox1->SelectIndex(0);
        (view ? FileCtrls->BitBtn3 : FileCtrls->BitBtn1)->Click();
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].caption, QString("Livrix"));
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QCOMPARE(run.boxes[0].text,
                 QString("The converter is not set: its path, \"Path Of VARNEX\", is empty. "
                         "Set it with the \"Preferences\" button."));
        // No wait window for a conversion that never started.
        QCOMPARE(run.modals, QList<TForm *>({BtnRightDlg}));
    }

    void okRule_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("converter");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("only the editor") << "e"
                                         << "" << false;
        QTest::newRow("only the converter") << ""
                                            << "c" << false;
        QTest::newRow("one character each") << "e"
                                            << "c" << true;
        // The rule looks only at whether a text is empty. Blanks are not trimmed, so " " and "  "
        // turn OK on and are stored as they are.
        QTest::newRow("blanks count as filled") << " "
                                                << "  " << true;
        QTest::newRow("names are not checked") << "no such program"
                                               << "VARNEX.TXT" << true;
    }
    void okRule()
    {
        QFETCH(QString, editor);
        QFETCH(QString, converter);
        QFETCH(bool, okEnabled);
        LivrixRun run(BothPaths, CarFiles());
        // Both paths are stored, so nothing opens here and no answer has to be set up yet.
        run.Start();
        // Starts as the opposite of the expected value, so a callback that never ran cannot pass.
        bool enabled = !okEnabled;
        bool enterEnded = false;
        AnswerDialogs(run, [&] {
            BtnRightDlg->Edit1->SetText(editor);
            BtnRightDlg->Edit2->SetText(converter);
            enabled = BtnRightDlg->OKBtn->Enabled();
            // Tells whether Enter ended the dialog. Where OK is off it does not, the dialog then
            // ends with Cancel, and the stored paths are expected back below.
            enterEnded = BtnRightDlg->PressDialogKey(Keys::Enter);
        });
        FileCtrls->BitBtn5->Click();
        QCOMPARE(enabled, okEnabled);
        // Enter is OK only while OK may be chosen.
        QCOMPARE(enterEnded, okEnabled);
        // With OK allowed the typed text itself arrives: the row with one character each gives "e"
        // and "c". Otherwise the values from the settings remain.
        QCOMPARE(EditorPath, okEnabled ? editor : QString("/opt/paint/paint"));
        QCOMPARE(ConverterPath, okEnabled ? converter : QString("/opt/varnex/varnex"));
    }

    // Uses real key events instead of SetText, so OK has to follow each change as it happens.
    // After "p" only one edit is filled, after "v" both are, and the Backspace empties the first
    // again: false, true, false.
    void typingFollowsTheOkRule()
    {
        LivrixRun run(QByteArray(), CarFiles());
        QList<bool> states;
        AnswerDialogs(run, [&] {
            QTest::keyClicks(BtnRightDlg->Edit1->Widget(), "p");
            states << BtnRightDlg->OKBtn->Enabled();
            QTest::keyClicks(BtnRightDlg->Edit2->Widget(), "v");
            states << BtnRightDlg->OKBtn->Enabled();
            QTest::keyClick(BtnRightDlg->Edit1->Widget(), Qt::Key_Backspace);
            states << BtnRightDlg->OKBtn->Enabled();
        });
        run.Start();
        QCOMPARE(states, QList<bool>({false, true, false}));
        // The "v" is still in its edit when the dialog is cancelled, but must not reach the shared
        // path.
        QVERIFY(ConverterPath.isEmpty());
    }

    void everyShowingRefreshesOk()
    {
        // The Preferences button primes the edits with unchanged texts, which raises no change
        // event: only the dialog's activation can bring OK up to date.
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        // Gives the edits the very texts that the button will put there, so that its priming
        // changes nothing.
        BtnRightDlg->Edit1->SetText(EditorPath);
        BtnRightDlg->Edit2->SetText(ConverterPath);
        QList<bool> okAtShowing;
        AnswerDialogs(run, [&] { okAtShowing << BtnRightDlg->OKBtn->Enabled(); });
        // Two rounds, because a refresh done only at the first showing would pass a single one.
        for (int showing = 0; showing < 2; ++showing) {
            // Turned off by hand before each showing; seen on again in the callback, it must have
            // been refreshed by the showing itself.
            BtnRightDlg->OKBtn->SetEnabled(false);
            FileCtrls->BitBtn5->Click();
        }
        QCOMPARE(okAtShowing, QList<bool>({true, true}));
    }

    void centredAtEveryShowing()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        QList<QPoint> places;
        // The place is noted while the dialog is open, after it has been put on the screen.
        AnswerDialogs(run, [&] { places << BtnRightDlg->ScreenPlace(); });
        FileCtrls->BitBtn5->Click();
        // The user moved it away last time: the next showing is centred again.
        BtnRightDlg->SetScreenPlace(3, 4);
        FileCtrls->BitBtn5->Click();
        QCOMPARE(places.size(), 2);
        // The first placing does not know the window frame yet, so the two may differ by its width.
        QVERIFY((places[1] - places[0]).manhattanLength() <= 8);
    }

    void preferencesButton_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("result");
        QTest::newRow("OK unchanged") << false << int(mrOk);
        QTest::newRow("OK after editing") << true << int(mrOk);
        QTest::newRow("Cancel after editing") << true << int(mrCancel);
        // mrNone is only a mark for the row that closes the window itself; it is never set as a
        // result.
        QTest::newRow("system menu after editing") << true << int(mrNone);
    }
    void preferencesButton()
    {
        QFETCH(bool, edit);
        QFETCH(int, result);
        // No JAM file here, so Convert All starts disabled: the dialog must leave it so.
        LivrixRun run(BothPaths, {{"readme.txt", "x"}});
        run.Start();
        QVERIFY(!FileCtrls->BitBtn6->Enabled());
        QStringList shown;
        AnswerDialogs(run, [&] {
            shown << BtnRightDlg->Edit1->Text() << BtnRightDlg->Edit2->Text();
            // The edits are changed in the rows that cancel or close as well, to show that changed
            // texts alone do not alter the paths.
            if (edit) {
                BtnRightDlg->Edit1->SetText("/usr/bin/editor");
                BtnRightDlg->Edit2->SetText("/usr/bin/varnex");
            }
            // Closing goes through the window, as its system menu would do it, since setting
            // mrNone would simply be turned into Cancel by AnswerDialogs.
            if (result == mrNone)
                BtnRightDlg->Window()->close();
            else
                BtnRightDlg->SetModalResult(result);
        });
        FileCtrls->BitBtn5->Click();
        QCOMPARE(shown, QStringList({"/opt/paint/paint", "/opt/varnex/varnex"}));
        // True for the row "OK after editing" alone. The other rows must end with the stored
        // paths, be it because nothing changed or because the dialog was not accepted.
        const bool taken = edit && result == mrOk;
        QCOMPARE(EditorPath, taken ? QString("/usr/bin/editor") : QString("/opt/paint/paint"));
        QCOMPARE(ConverterPath, taken ? QString("/usr/bin/varnex") : QString("/opt/varnex/varnex"));
        QVERIFY(!FileCtrls->BitBtn6->Enabled());
        QVERIFY(!BtnRightDlg->Window()->isVisible());
        QCOMPARE(run.modals, QList<TForm *>({BtnRightDlg}));
    }

    // ---------------------------------------------------------------------------------------------
    // Browsing

    void browseFromAFullPath_data()
    {
        QTest::addColumn<bool>("converter");
        QTest::addColumn<QString>("caption");
        QTest::newRow("bitmap editor") << false << "Browse For BMP-Editor...";
        QTest::newRow("converter") << true << "Browse For VARNEX...";
    }
    // Covers both browse buttons with one body: the dialog opens at the directory and name of the
    // edit's path, another file is picked, and its full path must come back into the same edit and
    // no other.
    void browseFromAFullPath()
    {
        QFETCH(bool, converter);
        QFETCH(QString, caption);
        LivrixRun run(BothPaths, CarFiles());
        const QString directory = run.place.File("programs/paint");
        run.place.Write("programs/paint/paint.exe", "x");
        run.place.Write("programs/paint/other.exe", "x");
        // The programs lie on a drive of their own, which the priming must switch to.
        BtnRightDlg1->DriveComboBox1->SetRoots({"/", run.place.File("programs")});
        run.Start();
        // These pointers choose the edit under test, its button and the edit that must stay as it
        // is, so the steps below are the same for both rows.
        TEdit *browsed = converter ? BtnRightDlg->Edit2 : BtnRightDlg->Edit1;
        TEdit *untouched = converter ? BtnRightDlg->Edit1 : BtnRightDlg->Edit2;
        TButton *browse = converter ? BtnRightDlg->Button2 : BtnRightDlg->Button1;

        QString shownCaption, shownDirectory, shownName, shownDrive;
        bool okEnabled = false;
        QString written, untouchedText;
        // The two callbacks nest: clicking the browse button inside the first runs the second, and
        // Click() returns only after the browse dialog has closed. The edit can therefore be read
        // on the very next line.
        AnswerDialogs(
            run,
            [&] {
                browsed->SetText(directory + "/paint.exe");
                browse->Click();
                written = browsed->Text();
                untouchedText = untouched->Text();
                BtnRightDlg->SetModalResult(mrCancel);
            },
            [&] {
                shownCaption = BtnRightDlg1->Caption();
                shownDirectory = BtnRightDlg1->DirectoryListBox1->Directory();
                shownName = BtnRightDlg1->FileEdit1->Text();
                shownDrive = BtnRightDlg1->DriveComboBox1->Drive();
                okEnabled = BtnRightDlg1->OKBtn->Enabled();
                // The user picks the other program.
                const int other = BtnRightDlg1->FileListBox1->Items().indexOf("other.exe");
                // A failing check here leaves only the callback. No result is set then, so the
                // browse dialog ends with Cancel and the comparison of the written path fails as
                // well.
                QVERIFY(other >= 0);
                BtnRightDlg1->FileListBox1->SelectIndex(other);
                BtnRightDlg1->OKBtn->Click();
            });
        FileCtrls->BitBtn5->Click();

        QCOMPARE(shownCaption, caption);
        QCOMPARE(shownDirectory, directory);
        QCOMPARE(shownName, QString("paint.exe"));
        // The path lies below both roots, "/" and the programs folder. The more exact one has to
        // be chosen.
        QCOMPARE(shownDrive, run.place.File("programs"));
        QVERIFY(okEnabled);
        // The directory shown and the name picked are joined with one slash.
        QCOMPARE(written, directory + "/other.exe");
        QCOMPARE(untouchedText, converter ? QString("/opt/paint/paint") : QString("/opt/varnex/varnex"));
        // The preferences ended with Cancel: the shared paths stay, although the edit showed the browsed
        // path.
        QCOMPARE(EditorPath, QString("/opt/paint/paint"));
        QCOMPARE(ConverterPath, QString("/opt/varnex/varnex"));
        // Walking through directories in the dialog must not leave the process in another current
        // directory.
        QCOMPARE(QDir::currentPath(), run.place.Path());
        QVERIFY(run.boxes.isEmpty());
    }

    // Clicks the same button twice within one showing of the preferences. The first browsing is
    // cancelled, so Edit1 is still empty for the second, which must start with the directory and
    // filter where the first was left.
    void browseFromAnEmptyEditStaysWhereItWasLeft()
    {
        LivrixRun run(QByteArray(), CarFiles());
        run.place.Write("programs/gimp", "x");
        QStringList directories, names;
        QList<bool> okStates;
        QStringList masks;
        int browsing = 0;
        AnswerDialogs(
            run,
            [&] {
                BtnRightDlg->Button1->Click();
                BtnRightDlg->Button1->Click();
            },
            [&] {
                directories << BtnRightDlg1->DirectoryListBox1->Directory();
                names << BtnRightDlg1->FileEdit1->Text();
                okStates << BtnRightDlg1->OKBtn->Enabled();
                masks << BtnRightDlg1->FilterComboBox1->Mask();
                // Only the first round moves to the programs folder and picks the other filter. It
                // returns without a result, which AnswerDialogs turns into Cancel; the second
                // round then types a name and takes OK.
                if (browsing++ == 0) {
                    // Leave it elsewhere, on the other filter, with Cancel.
                    BtnRightDlg1->DirectoryListBox1->SetDirectory(run.place.File("programs"));
                    BtnRightDlg1->FilterComboBox1->Pick(1);
                    return;
                }
                QTest::keyClicks(BtnRightDlg1->FileEdit1->Widget(), "gimp");
                BtnRightDlg1->OKBtn->Click();
            });
        run.Start();
        QCOMPARE(browsing, 2);
        // Both values were recorded on entry: the run's place at first, then the folder to which
        // the cancelled round had moved.
        QCOMPARE(directories, QStringList({run.place.Path(), run.place.File("programs")}));
        QCOMPARE(names, QStringList({"", ""}));
        QCOMPARE(okStates, QList<bool>({false, false}));
        QCOMPARE(masks, QStringList({"*.exe", "*.*"}));
        // Read after the preferences were cancelled: the edit keeps its text, even though the
        // shared path was not set from it.
        QCOMPARE(BtnRightDlg->Edit1->Text(), run.place.File("programs/gimp"));
        QCOMPARE(QDir::currentPath(), run.place.Path());
    }

    void browseAtTheRootGivesOneSlash_data()
    {
        QTest::addColumn<QString>("primed");
        QTest::addColumn<QString>("navigateTo");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // "/edit" is split into the directory "/" and the name "edit". As that directory already
        // ends in a slash, joining them with another one would give "//edit".
        QTest::newRow("primed with a program in /") << "/edit"
                                                    << ""
                                                    << ""
                                                    << "/edit";
        QTest::newRow("navigated to / and named") << ""
                                                  << "/"
                                                  << "varnex"
                                                  << "/varnex";
        QTest::newRow("from elsewhere to /") << "/usr/bin/x"
                                             << "/"
                                             << "y"
                                             << "/y";
    }
    // Reaches the root directory by priming, by navigating or by both. In the rows, an empty
    // navigateTo or typed leaves that step out, so the dialog keeps what the priming gave it.
    void browseAtTheRootGivesOneSlash()
    {
        QFETCH(QString, primed);
        QFETCH(QString, navigateTo);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        QString shownDirectory, written;
        AnswerDialogs(
            run,
            [&] {
                BtnRightDlg->Edit1->SetText(primed);
                BtnRightDlg->Button1->Click();
                written = BtnRightDlg->Edit1->Text();
            },
            [&] {
                if (!navigateTo.isEmpty())
                    BtnRightDlg1->DirectoryListBox1->SetDirectory(navigateTo);
                if (!typed.isEmpty())
                    BtnRightDlg1->FileEdit1->SetText(typed);
                // Read after any navigation, so it is "/" in every row, including the one primed
                // with /usr/bin/x.
                shownDirectory = BtnRightDlg1->DirectoryListBox1->Directory();
                BtnRightDlg1->OKBtn->Click();
            });
        FileCtrls->BitBtn5->Click();
        QCOMPARE(shownDirectory, QString("/"));
        QCOMPARE(written, expected);
        QVERIFY(run.boxes.isEmpty());
    }

    // The name typed into the browse dialog gets no OK and so ends with Cancel. Edit2 was changed
    // before browsing, which tells "kept as it was" apart from "reset to the stored path".
    void browseCancelledKeepsTheEdit()
    {
        LivrixRun run(BothPaths, CarFiles());
        run.Start();
        QString written;
        AnswerDialogs(
            run,
            [&] {
                BtnRightDlg->Edit2->SetText("/usr/bin/varnex");
                BtnRightDlg->Button2->Click();
                written = BtnRightDlg->Edit2->Text();
            },
            [&] { BtnRightDlg1->FileEdit1->SetText("other"); });
        FileCtrls->BitBtn5->Click();
        QCOMPARE(written, QString("/usr/bin/varnex"));
    }

    void browseFromAMissingDirectory_data()
    {
        QTest::addColumn<QString>("relativeDirectory");
        QTest::newRow("directory that does not exist") << "nowhere";
        QTest::newRow("below a directory that does not exist") << "nowhere/deeper";
        // The path exists here but is a file, so checking for existence alone would let this row
        // through.
        QTest::newRow("a regular file as directory") << "readme.txt";
    }
    // When the directory of the edit's path cannot be opened, an error box takes the place of the
    // browse dialog, and the preferences go on as if the button had not been pressed.
    void browseFromAMissingDirectory()
    {
        QFETCH(QString, relativeDirectory);
        LivrixRun run(BothPaths, CarFiles());
        run.place.Write("readme.txt", "x");
        run.Start();
        const QString directory = run.place.File(relativeDirectory);
        // Noted beforehand to show that the failed priming did not move the directory list.
        const QString before = BtnRightDlg1->DirectoryListBox1->Directory();
        QString written;
        bool stillOpen = false;
        // Has no answer for the browse dialog: if it came up after all, it would be cancelled but
        // still appear in run.modals and fail the check there.
        AnswerDialogs(run, [&] {
            BtnRightDlg->Edit1->SetText(directory + "/paint.exe");
            BtnRightDlg->Button1->Click();
            written = BtnRightDlg->Edit1->Text();
            // Read after the error box was answered: the preferences must survive the error, still
            // modal and visible.
            stillOpen = BtnRightDlg->Modal() && BtnRightDlg->Window()->isVisible();
        });
        FileCtrls->BitBtn5->Click();
        QCOMPARE(run.modals, QList<TForm *>({BtnRightDlg}));
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].caption, QString("Livrix"));
        QCOMPARE(int(run.boxes[0].type), int(TMsgDlgType::mtError));
        // The message names only the directory part with its slash, for instance the place's
        // "nowhere/", and not the program's file name.
        QCOMPARE(run.boxes[0].text, PlatformText::InvalidFileName(directory + "/") + ".");
        QCOMPARE(written, directory + "/paint.exe");
        QVERIFY(stillOpen);
        QCOMPARE(BtnRightDlg1->DirectoryListBox1->Directory(), before);
        QCOMPARE(QDir::currentPath(), run.place.Path());
    }
};

// Supplies main() with an application object and runs the private slots as tests, where a slot
// ending in _data provides the rows for its namesake. The moc file is included below because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"

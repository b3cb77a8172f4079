// The bitmap-editor launch: the editor gets the selected bitmap's full path as one argument, in
// Livrix's current directory; only bitmaps are edited; a click with no bitmap to edit says so.
#include "Main.h"
#include "TestSupport.h"

#include <QDir>
#include <QtTest>

namespace {
void PickBmpFilter()
{
    FileCtrls->FilterComboBox1->Pick(1);
}

// The one box of a click on "Start BMP-Editor" that has no bitmap to open.
void SaysNoBitmapIsChosen(const LivrixRun &run)
{
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].type, TMsgDlgType::mtWarning);
    QVERIFY2(run.boxes[0].text.startsWith("No bitmap is chosen to edit"), qPrintable(run.boxes[0].text));
    QVERIFY2(run.boxes[0].text.contains("\"BMP Files\""), qPrintable(run.boxes[0].text));
}
} // namespace

class EditorTest : public QObject {
    Q_OBJECT

private slots:
    void editorGetsTheFullPath_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("expectedParams");
        QTest::newRow("plain directory") << "cars"
                                         << "%1/cars/FERRARI.BMP";
        QTest::newRow("directory with a blank") << "my cars"
                                                << "\"%1/my cars/FERRARI.BMP\"";
        // Only the argument the editor receives is fixed here; how the quote is escaped is the launcher's.
        QTest::newRow("directory with quotes and a tab") << "the \"best\"\tcars"
                                                         << "";
    }
    void editorGetsTheFullPath()
    {
        QFETCH(QString, directory);
        QFETCH(QString, expectedParams);
        RecordedRun run({{directory + "/FERRARI.BMP", MakeBitmap(4, 4)}}, RecordedRun::Editor::Recorder);
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(run.place.File(directory));
        PickBmpFilter();
        QVERIFY(!FileCtrls->BitBtn2->Enabled());
        SelectFile("FERRARI.BMP");
        QCOMPARE(FileCtrls->Edit3->Text(), QString("FERRARI.BMP"));
        QVERIFY(FileCtrls->BitBtn2->Enabled());

        FileCtrls->BitBtn2->Click();
        const QString fullPath = run.place.File(directory + "/FERRARI.BMP");
        if (!expectedParams.isEmpty())
            QCOMPARE(EditorParams, expectedParams.arg(run.place.Path()));
        const QList<Recording> runs = run.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv.mid(1), QStringList({fullPath}));
        // The main window keeps Livrix's current directory on its own directory.
        QCOMPARE(runs[0].cwd, run.place.File(directory));
        // Not waited for, and the button stays up for a further instance.
        QVERIFY(FileCtrls->BitBtn2->Enabled());
        FileCtrls->BitBtn2->Click();
        QCOMPARE(run.recorder.WaitFor(2).size(), 2);
        QVERIFY(run.boxes.isEmpty());
    }

    void atTheRootOneSlash()
    {
        // No test writes into "/": the selection of a bitmap there is made the way the file list
        // reports it, by its name in the selection edit. The preview cannot load it and says so.
        RecordedRun run({}, RecordedRun::Editor::Recorder);
        run.Start();
        PickBmpFilter();
        FileCtrls->DirectoryListBox1->SetDirectory("/");
        FileCtrls->FileEdit->SetText("FERRARI.BMP");
        QVERIFY(FileCtrls->FileEdit->Modified());
        // The click is the command itself, whatever state the failed preview left the button in.
        FileCtrls->BitBtn2->Click();
        QCOMPARE(EditorParams, QString("/FERRARI.BMP"));
        const QList<Recording> runs = run.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv.mid(1), QStringList({"/FERRARI.BMP"}));
    }

    void jamSelectionDisablesTheButton()
    {
        RecordedRun run({{"FERRARI.JAM", "jam"}}, RecordedRun::Editor::Recorder);
        run.Start();
        SelectFile("FERRARI.JAM");
        QVERIFY(!FileCtrls->BitBtn2->Enabled());
        // Convert Image enables the editor button even for a JAM source.
        FileCtrls->BitBtn1->Click();
        QCOMPARE(run.recorder.WaitFor(1).size(), 1);
        QVERIFY(FileCtrls->BitBtn2->Enabled());
        QCOMPARE(FileCtrls->Edit3->Text(), QString("*.bmp"));

        FileCtrls->BitBtn2->Click();
        QVERIFY(!FileCtrls->BitBtn2->Enabled());
        QCOMPARE(FileCtrls->Edit3->Text(), QString("*.bmp"));
        QCOMPARE(EditorParams, run.place.File("FERRARI.JAM"));
        // The click that starts nothing says why.
        SaysNoBitmapIsChosen(run);
        QTest::qWait(200);
        QCOMPARE(run.recorder.Now().size(), 1);
    }

    void withoutARealSelectionNothingStartsButItSaysWhy()
    {
        RecordedRun run({{"FERRARI.BMP", MakeBitmap(4, 4)}}, RecordedRun::Editor::Recorder);
        run.Start();
        PickBmpFilter();
        SelectFile("FERRARI.BMP");
        QVERIFY(FileCtrls->BitBtn2->Enabled());
        // Switching the file type leaves a mask in the selection and the button enabled.
        FileCtrls->FilterComboBox1->Pick(0);
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("*.jam"));
        QVERIFY(FileCtrls->BitBtn2->Enabled());
        EditorParams = "untouched";
        FileCtrls->BitBtn2->Click();
        QVERIFY(FileCtrls->BitBtn2->Enabled());
        QCOMPARE(EditorParams, QString("untouched"));
        QCOMPARE(FileCtrls->Edit3->Text(), QString("*.bmp"));
        SaysNoBitmapIsChosen(run);
        QTest::qWait(200);
        QVERIFY(run.recorder.Now().isEmpty());
    }

    void withoutAnEditorTheButtonStaysOff()
    {
        LivrixRun run("[Main]\nBmpEditor=\nVarnexPath=/usr/bin/true\n", {{"FERRARI.BMP", MakeBitmap(4, 4)}});
        run.Start();
        PickBmpFilter();
        SelectFile("FERRARI.BMP");
        QVERIFY(!FileCtrls->BitBtn2->Enabled());
    }

    void editorThatIsNoProgram()
    {
        LivrixRun run(SettingsFor(Recorder::Program(), "/nonexistent/editor"),
                      {{"FERRARI.BMP", MakeBitmap(4, 4)}});
        run.Start();
        PickBmpFilter();
        SelectFile("FERRARI.BMP");
        FileCtrls->BitBtn2->Click();
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes[0].text, QString("Cannot start \"/nonexistent/editor\": no such directory."));
        QVERIFY(FileCtrls->BitBtn2->Enabled());
    }

    // A path longer than 255 characters, where the program's texts are cut, reaches the editor
    // whole; the editor's own end, a failing one too, is the user's business and not reported.
    void longPathWholeAndTheEditorsEndUnreported()
    {
        const QString directory = QString(120, 'd') + "/" + QString(120, 'e');
        const QString name = QString(246, 'B') + ".BMP";
        RecordedRun run({{directory + "/" + name, MakeBitmap(4, 4)}}, RecordedRun::Editor::Recorder);
        const EnvironmentSetting status("LIVRIX_RECORD_EXIT", "3");
        const EnvironmentSetting message("LIVRIX_RECORD_STDERR", "cannot open the picture\n");
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(run.place.File(directory));
        PickBmpFilter();
        SelectFile(name);
        FileCtrls->BitBtn2->Click();
        const QList<Recording> runs = run.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QVERIFY(run.place.File(directory + "/" + name).size() > 500);
        QCOMPARE(runs[0].argv.mid(1), QStringList{run.place.File(directory + "/" + name)});
        QVERIFY(WaitForStartedPrograms());
        QTest::qWait(20);
        QVERIFY(run.boxes.isEmpty());
    }
};

QTEST_MAIN(EditorTest)
#include "tst_editor.moc"

// Convert Image: the converter's command line built from the selection and the destination names, the
// gate on a really selected file, the editor button, and a real conversion with the stand-in converter.
#include "Main.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

namespace {
// Both paths present, so the start-up opens no preferences dialog; the tests point them where needed.
// The palette check is off: its own suite looks at it, here the converter's command line stands alone.
const QByteArray BothPaths =
    "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\nOverWrite=0\nPaletteCheck=0\n";

// The values are the indexes given to FilterComboBox1->Pick(). The data tables carry them as int,
// because a test data column needs a type known to Qt's meta-type system; the tests cast back
// where they need the enum.
enum Filter { JamFilter = 0, BmpFilter = 1 };

// Every source named in a data row must stand here, or Select() fails on it. The JAM entries are
// just the bytes "jam", enough where a recorder takes the converter's place; the bitmaps come from
// MakeBitmap().
QList<QPair<QString, QByteArray>> SourceFiles()
{
    return {{"FERRARI.JAM", "jam"},
            {"MY CAR.JAM", "jam"},
            {"FERRARI.bmp", MakeBitmap(4, 4)},
            {"MY CAR.bmp", MakeBitmap(4, 4)},
            {QString::fromUtf8("MÜLLER.JAM"), "jam"},
            {"a\"q.JAM", "jam"},
            {"$(x);`y`.JAM", "jam"}};
}

// Call it before Select(), which looks the name up in the list as the filter has left it.
void ShowFilesOf(Filter filter)
{
    FileCtrls->FilterComboBox1->Pick(int(filter));
}

// The pick also puts the name in the Source File Name field, as one the user chose.
void Select(const QString &name)
{
    SelectFile(name);
    QCOMPARE(FileCtrls->FileEdit->Text(), name);
    QVERIFY(FileCtrls->FileEdit->Modified());
}

// Nothing arrives within a while: enough for a detached start to have written its line.
bool NothingStarted(const Recorder &recorder)
{
    return recorder.WaitFor(1, 600).isEmpty();
}

} // namespace

class ConvertImageTest : public QObject {
    Q_OBJECT

private slots:
    // The text handed to the converter, and what the converter receives from it.
    void parameterText_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("overwrite");
        // A null text keeps what the selection proposed in that control.
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("comboBox1");
        // The text as kept in ConverterParams, quoting included; "arguments" is the same command
        // after splitting, as the started program sees it.
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QStringList>("arguments");

        // A default-constructed QString is null, while "" in a row gives an empty string that is
        // not null. The test tells them apart with isNull(): keep leaves the control alone, ""
        // clears it.
        const QString keep;
        QTest::newRow("JAM source, box clear")
            << int(JamFilter) << "FERRARI.JAM" << false << keep << keep << "-jFERRARI.JAM -bFERRARI.bmp"
            << QStringList{"-jFERRARI.JAM", "-bFERRARI.bmp"};
        // The source always comes first and the destination second, so the letters swap places
        // with the direction; -y goes last. The name proposed for a bitmap ends in lower-case
        // .jam.
        QTest::newRow("BMP source, box ticked")
            << int(BmpFilter) << "FERRARI.bmp" << true << keep << keep << "-bFERRARI.bmp -jFERRARI.jam -y"
            << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam", "-y"};
        // Both controls are filled, with different names, so a destination read from the wrong one
        // would show up in the text.
        QTest::newRow("JAM source takes Edit1, not ComboBox1")
            << int(JamFilter) << "FERRARI.JAM" << false << "OTHER.bmp"
            << "LOTUS.JAM"
            << "-jFERRARI.JAM -bOTHER.bmp" << QStringList{"-jFERRARI.JAM", "-bOTHER.bmp"};
        QTest::newRow("BMP source takes ComboBox1, not Edit1")
            << int(BmpFilter) << "FERRARI.bmp" << false << "OLDER.bmp"
            << "LOTUS.JAM"
            << "-bFERRARI.bmp -jLOTUS.JAM" << QStringList{"-bFERRARI.bmp", "-jLOTUS.JAM"};
        // An empty destination does not stop the start: the bare -b stays as an argument of its
        // own.
        QTest::newRow("JAM source, empty destination")
            << int(JamFilter) << "FERRARI.JAM" << false << "" << keep << "-jFERRARI.JAM -b"
            << QStringList{"-jFERRARI.JAM", "-b"};
        QTest::newRow("JAM source, empty destination, box ticked")
            << int(JamFilter) << "FERRARI.JAM" << true << "" << keep << "-jFERRARI.JAM -b -y"
            << QStringList{"-jFERRARI.JAM", "-b", "-y"};
        QTest::newRow("BMP source, empty destination, box ticked")
            << int(BmpFilter) << "FERRARI.bmp" << true << keep << ""
            << "-bFERRARI.bmp -j -y" << QStringList{"-bFERRARI.bmp", "-j", "-y"};
        // The quotes go round the name only, after the option letter: -j"MY CAR.JAM" is split into
        // the single argument -jMY CAR.JAM.
        QTest::newRow("names with a blank arrive as one argument each")
            << int(JamFilter) << "MY CAR.JAM" << true << keep << keep
            << "-j\"MY CAR.JAM\" -b\"MY CAR.bmp\" -y" << QStringList{"-jMY CAR.JAM", "-bMY CAR.bmp", "-y"};
        QTest::newRow("non-ASCII name")
            << int(JamFilter) << QString::fromUtf8("MÜLLER.JAM") << false << keep << keep
            << QString::fromUtf8("-jMÜLLER.JAM -bMÜLLER.bmp")
            << QStringList{QString::fromUtf8("-jMÜLLER.JAM"), QString::fromUtf8("-bMÜLLER.bmp")};
        // Without the C++ escapes the text reads -j"a\"q.JAM": a quote in a name makes the whole
        // name quoted and is itself preceded by a backslash. Splitting removes both again.
        QTest::newRow("a double quote in the name")
            << int(JamFilter) << "a\"q.JAM" << false << keep << keep << "-j\"a\\\"q.JAM\" -b\"a\\\"q.bmp\""
            << QStringList{"-ja\"q.JAM", "-ba\"q.bmp"};
        // These names are not quoted, since no shell reads the text; only splitting into arguments
        // matters.
        QTest::newRow("shell characters are only characters")
            << int(JamFilter) << "$(x);`y`.JAM" << false << keep << keep << "-j$(x);`y`.JAM -b$(x);`y`.bmp"
            << QStringList{"-j$(x);`y`.JAM", "-b$(x);`y`.bmp"};
        // Quoting is decided for each name separately: the source gets quotes, the destination
        // does not.
        QTest::newRow("BMP name with a blank, destination without")
            << int(BmpFilter) << "MY CAR.bmp" << false << keep << "SAUBER.JAM"
            << "-b\"MY CAR.bmp\" -jSAUBER.JAM" << QStringList{"-bMY CAR.bmp", "-jSAUBER.JAM"};
    }
    void parameterText()
    {
        QFETCH(int, filter);
        QFETCH(QString, source);
        QFETCH(bool, overwrite);
        QFETCH(QString, edit1);
        QFETCH(QString, comboBox1);
        QFETCH(QString, parameters);
        QFETCH(QStringList, arguments);

        LivrixRun run(BothPaths, SourceFiles());
        run.Start();
        Recorder recorder(run.place.File("record.log"));
        ConverterPath = Recorder::Program();
        ShowFilesOf(Filter(filter));
        Select(source);
        // Must follow Select(), which puts its own proposal into the destination controls.
        if (!edit1.isNull())
            FileCtrls->Edit1->SetText(edit1);
        if (!comboBox1.isNull())
            FileCtrls->ComboBox1->SetText(comboBox1);
        FileCtrls->CheckBox1->SetChecked(overwrite);

        FileCtrls->BitBtn1->Click();

        // The click builds the text before it returns, so it can be compared at once; the started
        // program's record has to be waited for.
        QCOMPARE(ConverterParams, parameters);
        const QList<Recording> runs = recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv.mid(1), arguments);
        // Canonical paths are compared, so a symbolic link or another spelling of the same file
        // makes no difference.
        QCOMPARE(QFileInfo(runs[0].argv[0]).canonicalFilePath(),
                 QFileInfo(Recorder::Program()).canonicalFilePath());
        // The names handed over carry no directory, so the converter finds the files only through
        // its working directory.
        QCOMPARE(runs[0].cwd, QDir::currentPath());
        QVERIFY(run.boxes.isEmpty());
        // Asking for two records and still getting one shows that a single click did not start the
        // converter twice.
        QVERIFY(recorder.WaitFor(2, 300).size() == 1);
    }

    void boxTakesEffectAtTheNextClick()
    {
        LivrixRun run(BothPaths, SourceFiles());
        run.Start();
        Recorder recorder(run.place.File("record.log"));
        ConverterPath = Recorder::Program();
        Select("FERRARI.JAM");
        FileCtrls->BitBtn1->Click();
        FileCtrls->CheckBox1->SetChecked(true);
        // Ticking the box leaves the text of the earlier click as it was; only the next click adds
        // -y.
        QCOMPARE(ConverterParams, QString("-jFERRARI.JAM -bFERRARI.bmp"));
        FileCtrls->BitBtn1->Click();
        QCOMPARE(ConverterParams, QString("-jFERRARI.JAM -bFERRARI.bmp -y"));
        const QList<Recording> runs = recorder.WaitFor(2);
        QCOMPARE(runs.size(), 2);
        // The two detached programs may write their records in either order, so the last arguments
        // are sorted before comparing.
        QStringList last;
        for (const Recording &r : runs)
            last << r.argv.last();
        last.sort();
        QCOMPARE(last, (QStringList{"-bFERRARI.bmp", "-y"}));
    }

    // Without a really selected file the click does nothing at all, whatever the edit shows.
    void clickWithoutSelectedFile_data()
    {
        QTest::addColumn<bool>("nameShown");
        QTest::newRow("the edit shows the mask") << false;
        QTest::newRow("a name shown, modified flag clear") << true;
    }
    void clickWithoutSelectedFile()
    {
        QFETCH(bool, nameShown);
        LivrixRun run(BothPaths, SourceFiles());
        run.Start();
        Recorder recorder(run.place.File("record.log"));
        ConverterPath = Recorder::Program();
        if (nameShown) {
            Select("FERRARI.JAM");
            // The name stays visible in the edit; only the flag that marks a real selection is
            // gone.
            FileCtrls->FileEdit->SetModified(false);
        } else {
            QCOMPARE(FileCtrls->FileEdit->Text(), QString("*.jam"));
            QVERIFY(!FileCtrls->FileEdit->Modified());
        }
        // A marker text: had the click built any parameters, it would have been replaced.
        ConverterParams = "earlier text";
        const bool editorButton = FileCtrls->BitBtn2->Enabled();

        FileCtrls->BitBtn1->Click();

        QCOMPARE(ConverterParams, QString("earlier text"));
        QCOMPARE(FileCtrls->BitBtn2->Enabled(), editorButton);
        QVERIFY(NothingStarted(recorder));
        QVERIFY(run.boxes.isEmpty());
    }

    // The editor button after a conversion: enabled whenever an editor is set, even when the start
    // failed; left as it was without an editor.
    void editorButtonAfterConversion_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("editorSet");
        QTest::addColumn<bool>("converterExists");
        QTest::addColumn<bool>("enabledAfter");
        // In all rows enabledAfter equals editorSet; neither the direction nor the outcome of the
        // start changes it.
        QTest::newRow("JAM to bitmap, editor set") << int(JamFilter) << true << true << true;
        QTest::newRow("bitmap to JAM, editor set") << int(BmpFilter) << true << true << true;
        QTest::newRow("start failed, editor set") << int(JamFilter) << true << false << true;
        QTest::newRow("no editor") << int(JamFilter) << false << true << false;
        QTest::newRow("no editor, bitmap to JAM") << int(BmpFilter) << false << true << false;
    }
    void editorButtonAfterConversion()
    {
        QFETCH(int, filter);
        QFETCH(bool, editorSet);
        QFETCH(bool, converterExists);
        QFETCH(bool, enabledAfter);
        LivrixRun run(BothPaths, SourceFiles());
        run.Start();
        Recorder recorder(run.place.File("record.log"));
        // The directory "missing" is never created, which is why the expected message speaks of a
        // directory and not of a file.
        ConverterPath = converterExists ? Recorder::Program() : run.place.File("missing/varnex");
        if (!editorSet)
            EditorPath.clear();
        ShowFilesOf(Filter(filter));
        Select(filter == JamFilter ? "FERRARI.JAM" : "FERRARI.bmp");
        // A bitmap selection may already have enabled it; start from disabled to see the command's part.
        FileCtrls->BitBtn2->SetEnabled(false);

        FileCtrls->BitBtn1->Click();

        QCOMPARE(FileCtrls->BitBtn2->Enabled(), enabledAfter);
        // A start that should happen gets a long limit, as the wait must not fail on a slow
        // machine; where none is expected, a short one will do.
        QCOMPARE(recorder.WaitFor(1, converterExists ? 10000 : 600).size(), converterExists ? 1 : 0);
        // A failed start is reported, and the command still goes on to the editor button.
        QCOMPARE(run.boxes.size(), converterExists ? 0 : 1);
        if (!converterExists)
            QCOMPARE(run.boxes[0].text, "Cannot start \"" + ConverterPath + "\": no such directory.");
    }

    // Linux names reach 255 bytes: the parameter text is never cut, so both names arrive whole.
    void longNamesReachTheConverterWhole()
    {
        // 246 one-byte letters and the four of ".JAM" or ".bmp" make names of 250 bytes, within
        // the limit of 255.
        const QString stem(246, 'Q');
        LivrixRun run(BothPaths, {{stem + ".JAM", "jam"}});
        run.Start();
        Recorder recorder(run.place.File("record.log"));
        ConverterPath = Recorder::Program();
        Select(stem + ".JAM");
        FileCtrls->CheckBox1->SetChecked(true);
        FileCtrls->BitBtn1->Click();
        const QList<Recording> runs = recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv.mid(1), (QStringList{"-j" + stem + ".JAM", "-b" + stem + ".bmp", "-y"}));
        // The parts are "-j", the name, " -b", the name and " -y", 508 characters in all; without
        // blanks no quotes are added.
        QCOMPARE(ConverterParams.size(), 2 + 250 + 3 + 250 + 3);
    }

    // The stand-in converter really writes the bitmap, under the destination name, in the shown directory.
    void realConversionWritesTheBitmap()
    {
        const QString varnex = ToolsDir() + "/varnex";
        if (!QFileInfo(varnex).isExecutable())
            QSKIP("the stand-in converter is not built in LIVRIX_TOOLS_DIR");
        QImage picture(12, 7, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor(x * 20, y * 30, (x + y) * 7));
        QByteArray drawn;
        {
            QBuffer buffer(&drawn);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "BMP"));
        }
        LivrixRun run(BothPaths, {{"drawn.bmp", drawn}});
        // The JAM source comes from the stand-in itself, before the file list is first read.
        QCOMPARE(RunTool(varnex, {"-bdrawn.bmp", "-jFERRARI.JAM"}, run.place.Path()).exitCode, 0);
        run.Start();
        ConverterPath = varnex;
        Select("FERRARI.JAM");
        FileCtrls->Edit1->SetText("OUT.bmp");
        FileCtrls->BitBtn1->Click();

        const QString written = run.place.File("OUT.bmp");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(written), 10000);
        const QImage result(written);
        QVERIFY(!result.isNull());
        QCOMPARE(result.size(), picture.size());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                QCOMPARE(result.pixelColor(x, y).rgb(), picture.pixelColor(x, y).rgb());
        QVERIFY(run.boxes.isEmpty());

        // Again without "Overwrite Existing Files": the converter refuses, and says why.
        FileCtrls->BitBtn1->Click();
        QTRY_COMPARE_WITH_TIMEOUT(run.boxes.size(), 1, 10000);
        QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        QVERIFY2(run.boxes[0].text.startsWith('"' + varnex + "\" ended with exit status ") &&
                     run.boxes[0].text.endsWith("OUT.bmp: already exists (to replace it, tick \"Overwrite "
                                                "Existing Files\" in Livrix, or add -y)"),
                 qPrintable(run.boxes[0].text));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(ConvertImageTest)
#include "tst_convert.moc"

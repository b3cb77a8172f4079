// The settings file as the main window loads and saves it: the values at start-up, the range error
// while the window is created, and what Exit writes.
#include "Main.h"
#include "TestSupport.h"

#include <QtTest>

namespace {
// Runs the main window against settings files built in memory and checks the loaded globals, the
// message boxes and the bytes that Exit writes back. Settings puts the extension lines and the
// overwrite value into a file whose two program paths exist, and LivrixRun starts from those
// bytes. Clicking CancBtn is the step that saves, so the file is read after it. EditorPath,
// ConverterPath, RestrictionLimit and the program names are globals, so a test changes them
// directly between loading and saving.
QByteArray Settings(const QByteArray &extensions, const QByteArray &overwrite = "0")
{
    return "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\nOverWrite=" + overwrite +
           "\n[Extensions]\n" + extensions;
}
} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void noSettingsFile()
    {
        LivrixRun run;
        QCOMPARE(EditorPath, QString());
        QCOMPARE(ConverterPath, QString());
        QVERIFY(!FileCtrls->CheckBox1->Checked());
        QCOMPARE(Jam2BmpProgram, QString("lx_jb.com"));
        QCOMPARE(Bmp2JamProgram, QString("lx_bj.com"));
        QCOMPARE(RestrictionLimit, int16_t(90));
        QVERIFY(run.boxes.isEmpty());
        // Exit creates the file with the three keys of "Main" and nothing else.
        FileCtrls->CancBtn->Click();
        QCOMPARE(ReadAll(run.place.File("config/Livrix.INI")),
                 QByteArray("[Main]\nBmpEditor=\nVarnexPath=\nOverWrite=0\n"));
        QVERIFY(run.application->Terminated());
    }

    void restriction_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("rangeError");
        // All four spellings of one hundred must load alike: hexadecimal 64 is 6 * 16 + 4 = 100.
        QTest::newRow("0x64") << QByteArray("0x64") << 100 << false;
        QTest::newRow("0X64") << QByteArray("0X64") << 100 << false;
        QTest::newRow("$64") << QByteArray("$64") << 100 << false;
        QTest::newRow("+100") << QByteArray("+100") << 100 << false;
        // Text after the digits spoils the whole value, so the default 90 is used and not the
        // leading 100. No box appears for it.
        QTest::newRow("100abc") << QByteArray("100abc") << 90 << false;
        QTest::newRow("0x alone") << QByteArray("0x") << 90 << false;
        QTest::newRow("empty") << QByteArray("") << 90 << false;
        QTest::newRow("32767") << QByteArray("32767") << 32767 << false;
        // One above the largest int16_t. The value must not wrap to -32768: the limit is 0 and the
        // range error is shown.
        QTest::newRow("32768") << QByteArray("32768") << 0 << true;
        QTest::newRow("-32769") << QByteArray("-32769") << 0 << true;
        QTest::newRow("-5") << QByteArray("-5") << -5 << false;
    }
    void restriction()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, limit);
        QFETCH(bool, rangeError);
        // Jam2Bmp is present but empty and Bmp2Jam is absent. The first must load as an empty
        // name, the second as its default.
        LivrixRun run(Settings("Jam2Bmp=\nRestriction=" + stored + "\n"));
        QCOMPARE(int(RestrictionLimit), limit);
        // The count is compared first because a failed QCOMPARE leaves the test, so boxes[0] is
        // not read from an empty list.
        QCOMPARE(run.boxes.size(), rangeError ? 1 : 0);
        if (rangeError) {
            QCOMPARE(run.boxes[0].caption, QString("Livrix"));
            QCOMPARE(run.boxes[0].text, QString("Range check error."));
            QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
        }
        // The values before the failing one are loaded all the same, and the window exists.
        QCOMPARE(ConverterPath, QString("/usr/bin/true"));
        QCOMPARE(Jam2BmpProgram, QString());
        QCOMPARE(Bmp2JamProgram, QString("lx_bj.com"));
        QVERIFY(FileCtrls);
        run.Start();
        QVERIFY(FileCtrls->Window()->isVisible());
    }

    void overwriteFlag_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("checked");
        QTest::newRow("1") << QByteArray("1") << true;
        // A number other than zero ticks the box, whatever its sign or notation, while the word
        // "true" is no number and leaves it clear.
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("0x1") << QByteArray("0x1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("true") << QByteArray("true") << false;
    }
    void overwriteFlag()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, checked);
        LivrixRun run(Settings("", stored));
        QCOMPARE(FileCtrls->CheckBox1->Checked(), checked);
        FileCtrls->CancBtn->Click();
        const QByteArray saved = ReadAll(run.place.File("config/Livrix.INI"));
        // Exit writes the state of the box and not the stored text, so 2, -1 and 0x1 all come back
        // as 1.
        QVERIFY2(saved.contains(checked ? "OverWrite=1\n" : "OverWrite=0\n"), saved.constData());
    }

    void longPathIsCut()
    {
        // The path has 300 characters. The slash and the first 254 letters are kept, which makes
        // 255.
        const QByteArray path = "/" + QByteArray(299, 'p');
        LivrixRun run("[Main]\nVarnexPath=" + path + "\n");
        QCOMPARE(ConverterPath.size(), 255);
        QCOMPARE(ConverterPath, QString::fromLatin1(path.left(255)));
    }

    void exitKeepsAHandWrittenFile()
    {
        // Mixes what a rewrite could easily lose: CRLF line ends, a comment, blanks around the
        // equals sign, sections in another order and letter case, and an unknown key. OverWrite is
        // left out on purpose of the last check, which expects it to be added.
        const QByteArray hand =
            "; my settings\r\n[Extensions]\r\nRestriction = 120\r\nJam2Bmp=my_jb.com\r\n\r\n"
            "[main]\r\nbmpeditor = /usr/bin/true ; old\r\nVarnexPath=/usr/bin/true\r\n"
            "Colour=red\r\n";
        LivrixRun run(hand);
        QCOMPARE(RestrictionLimit, int16_t(120));
        QCOMPARE(Jam2BmpProgram, QString("my_jb.com"));
        run.answerModal = [](TForm *form) { form->SetModalResult(mrCancel); };
        EditorPath = "/opt/paint/paint";
        FileCtrls->CheckBox1->SetChecked(true);
        FileCtrls->CancBtn->Click();
        // The new editor path replaces the old value together with its trailing remark, but the
        // key keeps its spelling and blanks. OverWrite is appended to the [main] section with the
        // file's own line ends.
        QCOMPARE(ReadAll(run.place.File("config/Livrix.INI")),
                 QByteArray("; my settings\r\n[Extensions]\r\nRestriction = 120\r\nJam2Bmp=my_jb.com\r\n\r\n"
                            "[main]\r\nbmpeditor = /opt/paint/paint\r\nVarnexPath=/usr/bin/true\r\n"
                            "Colour=red\r\nOverWrite=1\r\n"));
    }

    void emptyEditorIsWrittenAndAskedForAgain()
    {
        // Declared outside the block so that the bytes outlive the first run, which must end
        // before the second one loads the same globals.
        QByteArray saved;
        {
            LivrixRun run(Settings(""));
            EditorPath.clear();
            FileCtrls->CancBtn->Click();
            saved = ReadAll(run.place.File("config/Livrix.INI"));
            QVERIFY(saved.contains("BmpEditor=\n"));
        }
        LivrixRun next(saved);
        next.Start();
        QCOMPARE(next.modals.size(), 1);
        QCOMPARE(next.modals[0]->Caption(), QString("Livrix Preferences"));
    }

    void settingsDoNotFollowTheCurrentDirectory()
    {
        LivrixRun run(Settings(""));
        // A decoy of the same name in the folder visited next. Exit must leave its bytes alone and
        // write to the config folder.
        run.place.Write("elsewhere/Livrix.INI", "[Main]\nVarnexPath=/wrong\n");
        FileCtrls->DirectoryListBox1->SetDirectory(run.place.File("elsewhere"));
        FileCtrls->CancBtn->Click();
        QCOMPARE(ReadAll(run.place.File("elsewhere/Livrix.INI")), QByteArray("[Main]\nVarnexPath=/wrong\n"));
        QVERIFY(ReadAll(run.place.File("config/Livrix.INI")).contains("VarnexPath=/usr/bin/true"));
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"

// The about box: what it shows, the red read-only memo, and its modal showing from the main window,
// which changes nothing and does not count as a return to the main window.
#include "Main.h"
#include "TestSupport.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QtTest>

namespace {
// The modal test also compares EditorPath with the BmpEditor value given here.
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";

// Asks AboutBox1 at each call, since every LivrixRun creates its windows anew. The cast gives null
// if the memo is built on another widget class.
QPlainTextEdit *MemoWidget()
{
    return qobject_cast<QPlainTextEdit *>(AboutBox1->Memo1->Widget());
}
} // namespace

class AboutTest : public QObject {
    Q_OBJECT

private slots:
    void contents()
    {
        // Start is not called: the texts and the icon are checked as the windows were created,
        // without showing the main window.
        LivrixRun run(BothPaths);
        QCOMPARE(AboutBox1->Caption(), QString("Livrix Info"));
        QCOMPARE(AboutBox1->ProductName->Caption(), QString("GP2 Livrix"));
        QCOMPARE(AboutBox1->Version->Caption(), QString("Version 1.2"));
        QVERIFY(AboutBox1->Copyright->Caption().startsWith("Copyright (c) "));

        const QStringList lines = AboutBox1->Memo1->Lines();
        // A failed QCOMPARE leaves the test function, so this check protects the indexes 0 to 4
        // below.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QString("Contact:"));
        QVERIFY2(lines[1].contains('@'), qPrintable(lines[1]));
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[3], QString("Livrix Homepage:"));
        QVERIFY2(lines[4].startsWith("https://"), qPrintable(lines[4]));

        // The program's own icon, shown at its natural size.
        QImage icon(":/icons/livrix.bmp");
        // Without this, a missing resource could pass the next comparison, as two null images are
        // equal.
        QVERIFY(!icon.isNull());
        // Images of different formats do not compare equal even when they look the same, so both
        // are brought to one format first.
        QCOMPARE(AboutBox1->ProgramIcon->Picture().Image().convertToFormat(QImage::Format_RGB32),
                 icon.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(AboutBox1->ProgramIcon->Width(), 32);
        QCOMPARE(AboutBox1->ProgramIcon->Height(), 32);
    }

    void memoCanBeCopiedButNotChanged()
    {
        LivrixRun run(BothPaths);
        run.Start();
        const QStringList lines = AboutBox1->Memo1->Lines();
        // Runs while the about box is shown, when the memo can receive keys. It has to set a modal
        // result, which is what ends the box.
        run.answerModal = [](TForm *form) {
            QTest::keyClicks(MemoWidget(), "typed");
            QTest::keyClick(MemoWidget(), Qt::Key_Backspace);
            QTest::keyClick(MemoWidget(), Qt::Key_A, Qt::ControlModifier);
            form->SetModalResult(mrOk);
        };
        FileCtrls->BitBtn4->Click();
        QCOMPARE(AboutBox1->Memo1->Lines(), lines);
        // Read-only alone would not prove that text can be copied, so selecting by mouse is
        // checked as well.
        QVERIFY(MemoWidget()->isReadOnly());
        QVERIFY(MemoWidget()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(MemoWidget()->palette().color(QPalette::Base), QColor(Qt::red));
        QCOMPARE(AboutBox1->Memo1->Font().Color, QColor(Qt::white));
        QVERIFY(AboutBox1->Memo1->Font().Bold);
    }

    // Each row runs the test below once with its own LivrixRun, so a box closed one way cannot
    // affect the next.
    void aboutButtonShowsTheBoxModally_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("OK button") << 0;
        QTest::newRow("Enter") << 1;
        QTest::newRow("system menu") << 2;
    }
    void aboutButtonShowsTheBoxModally()
    {
        QFETCH(int, way);
        LivrixRun run(BothPaths, {{"FERRARI.JAM", "jam"}});
        run.Start();
        // Gives the main window a selected file, so that the checks at the end would notice a lost
        // name or a disabled button.
        FileCtrls->FileListBox1->SelectIndex(0);
        // Noted inside the callback and verified after it: a failing QVERIFY there would only
        // leave the lambda, before the box is told to close.
        bool okFocused = false, modal = false;
        run.answerModal = [&](TForm *form) {
            okFocused = AboutBox1->ActiveControl() == AboutBox1->OKButton;
            modal = AboutBox1->Modal();
            switch (way) {
            case 0:
                AboutBox1->OKButton->Click();
                break;
            case 1:
                AboutBox1->PressDialogKey(Keys::Enter);
                break;
            case 2:
                // Closes the window itself without setting a modal result, so the test also shows
                // that this way ends the modal state.
                form->Window()->close();
                break;
            }
        };
        FileCtrls->BitBtn4->Click();
        // Exactly one entry: the click opened the about box once and no other modal window.
        QCOMPARE(run.modals, QList<TForm *>({AboutBox1}));
        QVERIFY(okFocused);
        QVERIFY(modal);
        QVERIFY(!AboutBox1->Window()->isVisible());
        // Nothing else changed.
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("FERRARI.JAM"));
        QVERIFY(FileCtrls->BitBtn1->Enabled());
        QVERIFY(FileCtrls->BitBtn6->Enabled());
        QCOMPARE(EditorPath, QString("/usr/bin/true"));
        QCOMPARE(Application->ActiveForm(), FileCtrls);
        QVERIFY(run.boxes.isEmpty());
    }
};

QTEST_MAIN(AboutTest)
#include "tst_about.moc"

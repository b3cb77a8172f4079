// Convert All: the refusal of paths that are too long, the warning window and its keys, the batch
// program started with the car directory and the converter's directory, and a real run of the stand-ins.
#include "Main.h"
#include "TestSupport.h"
#include "Unit5.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QtTest>

namespace {
// The palette check is off: its own suite looks at it with Convert All.
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\nPaletteCheck=0\n";
// The temporary directories are deeper than the default limit of 90 admits; tests other than those
// of the limit take the highest that the cut estimate can reach.
const QByteArray LimitOfCutEstimate = BothPaths + "[Extensions]\nRestriction=255\n";

enum Filter { JamFilter = 0, BmpFilter = 1 };

const QString TooLongText = QString(8, ' ') + "Can Not Call CONVERT ALL Function!!" + QString(11, ' ') +
                            "please place your JAM`s and/or VARNEX in a higher Level directory!";

// A copy of the recorder under another name, so that the launcher's start of it can be seen.
QString InstallRecorder(const QString &path)
{
    return InstallProgram(Recorder::Program(), path, RunBit::Set);
}

bool NothingStarted(const Recorder &recorder)
{
    return recorder.WaitFor(1, 600).isEmpty();
}

// A whole run with a car directory and a converter's directory whose converter and batch programs
// are all recorders; the main window shows the car directory.
struct ConvertAllRun {
    explicit ConvertAllRun(const QString &carFolder = "cars", const QString &toolFolder = "tools")
        : run(LimitOfCutEstimate,
              {{carFolder + "/FERRARI.JAM", "jam"}, {carFolder + "/FERRARI.bmp", MakeBitmap(2, 2)}}),
          recorder(run.place.File("record.log")), cars(run.place.File(carFolder)),
          tools(run.place.File(toolFolder))
    {
        ConverterPath = InstallRecorder(tools + "/varnex");
        InstallRecorder(tools + "/lx_jb.com");
        InstallRecorder(tools + "/lx_bj.com");
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(cars);
    }
    // Twice the car directory, the converter's directory and 5.
    int Estimate() const { return 2 * (cars.size() + 1) + tools.size() + 1 + 5; }
    void AnswerContinue()
    {
        run.answerModal = [](TForm *) { AboutBox2->OKButton->Click(); };
    }

    LivrixRun run;
    Recorder recorder;
    QString cars;
    QString tools;
};

// The user acts on a window once it is up: the windowing system's activation has arrived by then.
// (Closed before, a hidden window would get that late activation and hand its focus on.)
void LetTheWindowComeUp()
{
    QCoreApplication::processEvents();
}

QWidget *FocusOf(TForm *form)
{
    return form->Window()->focusWidget();
}
// Where a typed key goes: the focused control, or the window when none has the focus.
QWidget *KeyTarget(TForm *form)
{
    return FocusOf(form) ? FocusOf(form) : form->Window();
}

QByteArray BitmapOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}
} // namespace

class ConvertAllTest : public QObject {
    Q_OBJECT

private slots:
    // The warning window as described: frame, size, controls, places, captions and fonts.
    void warningWindowLayout()
    {
        LivrixRun run(BothPaths);
        TAboutBox2 *box = AboutBox2;
        QCOMPARE(box->Caption(), QString("Warning !!!"));
        QCOMPARE(box->BorderStyle(), bsDialog);
        QCOMPARE(box->ClientWidth(), 304);
        QCOMPARE(box->ClientHeight(), 180);
        QCOMPARE(box->Font().Name, QString("System"));
        QCOMPARE(box->Font().Height, -13);

        QCOMPARE(QRect(box->Panel1->Left(), box->Panel1->Top(), box->Panel1->Width(), box->Panel1->Height()),
                 QRect(8, 8, 289, 129));
        QCOMPARE(box->Panel1->TabOrder(), 0);
        struct Expected {
            QString caption;
            QRect bounds;
            int fontHeight;
            bool bold;
        };
        const QList<Expected> labels = {
            {"If you continue all existing car files", {44, 88, 199, 13}, -11, true},
            {"Warning !!!", {100, 56, 87, 20}, -16, true},
            {"will be overwritten.", {85, 100, 108, 13}, -11, true},
            {"Label1", {16, 16, 249, 16}, -13, false}};
        QList<TLabel *> found;
        for (TControl *control : box->Panel1->Controls())
            if (auto *label = dynamic_cast<TLabel *>(control))
                found << label;
        QCOMPARE(found.size(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            QCOMPARE(found[i]->Caption(), labels[i].caption);
            QCOMPARE(QRect(found[i]->Left(), found[i]->Top(), found[i]->Width(), found[i]->Height()),
                     labels[i].bounds);
            QCOMPARE(found[i]->Font().Height, labels[i].fontHeight);
            QCOMPARE(found[i]->Font().Bold, labels[i].bold);
        }
        QCOMPARE(found[3], box->Label1);
        QCOMPARE(box->Panel1->Controls().back(), static_cast<TControl *>(box->Bevel1));
        QCOMPARE(QRect(box->Bevel1->Left(), box->Bevel1->Top(), box->Bevel1->Width(), box->Bevel1->Height()),
                 QRect(24, 48, 241, 73));
        QCOMPARE(box->Bevel1->Shape(), bsFrame);
        QCOMPARE(box->Bevel1->Style(), bsRaised);

        QCOMPARE(box->OKButton->Parent(), static_cast<TWinControl *>(box));
        QCOMPARE(box->OKButton->Kind(), bkOK);
        QCOMPARE(box->OKButton->Caption(), QString("Continue"));
        QCOMPARE(QRect(box->OKButton->Left(), box->OKButton->Top(), box->OKButton->Width(),
                       box->OKButton->Height()),
                 QRect(32, 144, 82, 27));
        QCOMPARE(box->OKButton->TabOrder(), 1);
        QCOMPARE(box->OKButton->ModalResult(), int(mrOk));
        QCOMPARE(box->OKButton->Font().Height, -11);
        QVERIFY(box->OKButton->Font().Bold);
        QCOMPARE(box->OKButton->Margin(), 2);
        QCOMPARE(box->OKButton->Spacing(), -1);

        QCOMPARE(box->CancBtn->Caption(), QString("Cancel"));
        QCOMPARE(
            QRect(box->CancBtn->Left(), box->CancBtn->Top(), box->CancBtn->Width(), box->CancBtn->Height()),
            QRect(192, 144, 81, 26));
        QCOMPARE(box->CancBtn->TabOrder(), 2);
        QCOMPARE(box->CancBtn->ModalResult(), int(mrCancel));
        QCOMPARE(box->CancBtn->Font().Name, QString("System"));
        QCOMPARE(box->CancBtn->Margin(), 2);
        QCOMPARE(box->CancBtn->Spacing(), 5);
        TPicture exitGlyph;
        exitGlyph.LoadFromResource(":/buttons/exit.bmp");
        QCOMPARE(box->CancBtn->Glyph().Image(), exitGlyph.Image());
        QCOMPARE(box->CancBtn->GlyphImage(true).size(), QSize(exitGlyph.Width() / 2, exitGlyph.Height()));
    }

    // Shown modally, the window answers OK only for "Continue".
    void warningWindowResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Continue") << "continue" << int(mrOk);
        QTest::newRow("Cancel") << "cancel" << int(mrCancel);
        QTest::newRow("closed from the system menu") << "close" << int(mrCancel);
    }
    void warningWindowResult()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        LivrixRun run(BothPaths);
        run.Start();
        run.answerModal = [how](TForm *form) {
            if (how == "continue")
                AboutBox2->OKButton->Click();
            else if (how == "cancel")
                AboutBox2->CancBtn->Click();
            else
                form->Window()->close();
        };
        QCOMPARE(AboutBox2->ShowModal(), result);
        QVERIFY(!AboutBox2->Window()->isVisible());
    }

    // Esc neither on a button nor on the window closes it.
    void escapeDoesNothing()
    {
        ConvertAllRun all;
        bool stayedOpen = false;
        all.run.answerModal = [&](TForm *form) {
            LetTheWindowComeUp();
            QTest::keyClick(KeyTarget(form), Qt::Key_Escape);
            QTest::keyClick(AboutBox2->CancBtn->Widget(), Qt::Key_Escape);
            QTest::keyClick(form->Window(), Qt::Key_Escape);
            stayedOpen = form->Window()->isVisible() && form->ModalResult() == mrNone;
            AboutBox2->CancBtn->Click();
        };
        FileCtrls->BitBtn6->Click();
        QVERIFY(stayedOpen);
        QCOMPARE(all.run.modals.size(), 1);
        QVERIFY(NothingStarted(all.recorder));
    }

    // Enter presses the focused button: "Continue" at first, and after a showing closed with a
    // button, that button; a Tab to "Cancel" and a close from the system menu also keep "Cancel".
    void enterPressesTheFocusedButton()
    {
        ConvertAllRun all;
        enum Step { EnterOnOk, ClickCancel, EnterOnCancel, ClickOk, TabToCancelAndClose };
        const QList<Step> steps = {EnterOnOk, ClickCancel,         EnterOnCancel, ClickOk,
                                   EnterOnOk, TabToCancelAndClose, EnterOnCancel};
        int showing = 0;
        QStringList focusSeen;
        all.run.answerModal = [&](TForm *form) {
            LetTheWindowComeUp();
            const QWidget *focus = FocusOf(form);
            focusSeen << (focus == AboutBox2->OKButton->Widget()  ? "Continue"
                          : focus == AboutBox2->CancBtn->Widget() ? "Cancel"
                                                                  : "other");
            switch (steps[showing++]) {
            case EnterOnOk:
            case EnterOnCancel:
                QTest::keyClick(KeyTarget(form), Qt::Key_Return);
                break;
            case ClickCancel:
                AboutBox2->CancBtn->Click();
                break;
            case ClickOk:
                AboutBox2->OKButton->Click();
                break;
            case TabToCancelAndClose:
                QTest::keyClick(KeyTarget(form), Qt::Key_Tab);
                form->Window()->close();
                break;
            }
            // A key that pressed nothing would leave the loop waiting: end the showing and say so.
            if (form->ModalResult() == mrNone) {
                focusSeen << "still open";
                AboutBox2->CancBtn->Click();
            }
        };
        int started = 0;
        for (int i = 0; i < steps.size(); ++i) {
            FileCtrls->BitBtn6->Click();
            QVERIFY(!AboutBox2->Window()->isVisible());
            if (steps[i] == EnterOnOk || steps[i] == ClickOk)
                ++started;
            QCOMPARE(all.recorder.WaitFor(started, started ? 10000 : 300).size(), started);
        }
        QCOMPARE(focusSeen,
                 (QStringList{"Continue", "Continue", "Cancel", "Cancel", "Continue", "Continue", "Cancel"}));
        QCOMPARE(started, 3);
    }

    // Centred on the screen the first time, later where the user left it.
    void warningWindowPlace()
    {
        ConvertAllRun all;
        QList<QPoint> places;
        QRect firstFrame;
        all.run.answerModal = [&](TForm *form) {
            places << form->ScreenPlace();
            if (places.size() == 1) {
                firstFrame = form->Window()->frameGeometry();
                form->Window()->move(40, 50);
            }
            AboutBox2->CancBtn->Click();
        };
        FileCtrls->BitBtn6->Click();
        FileCtrls->BitBtn6->Click();
        QCOMPARE(places.size(), 2);
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY2((firstFrame.center() - screenCentre).manhattanLength() <= 2, "centred at the first showing");
        QCOMPARE(places[1], QPoint(40, 50));
    }

    // The direction follows the filter: the first line of the window and the batch program started.
    void directionFollowsTheFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("program");
        QTest::newRow("JAM files") << int(JamFilter) << "Converting All Car-JAM Files To BMP"
                                   << "lx_jb.com";
        QTest::newRow("BMP files") << int(BmpFilter) << "Converting All Car-BMP Files To JAM"
                                   << "lx_bj.com";
    }
    void directionFollowsTheFilter()
    {
        QFETCH(int, filter);
        QFETCH(QString, firstLine);
        QFETCH(QString, program);
        ConvertAllRun all;
        FileCtrls->FilterComboBox1->Pick(filter);
        QString shownLine;
        all.run.answerModal = [&](TForm *) {
            shownLine = AboutBox2->Label1->Caption();
            AboutBox2->OKButton->Click();
        };
        QVERIFY2(!FileCtrls->FileEdit->Modified(), "no file is selected");
        FileCtrls->BitBtn6->Click();

        QCOMPARE(shownLine, firstLine);
        QCOMPARE(all.run.modals, QList<TForm *>{AboutBox2});
        QVERIFY(all.run.boxes.isEmpty());
        const QList<Recording> runs = all.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv, (QStringList{all.tools + "/" + program, all.cars + "/", all.tools + "/"}));
        QCOMPARE(runs[0].cwd, all.cars);
        QCOMPARE(all.recorder.WaitFor(2, 300).size(), 1);
    }

    void cancelStartsNothing()
    {
        ConvertAllRun all;
        FileCtrls->BitBtn6->Click();
        QCOMPARE(all.run.modals.size(), 1);
        QVERIFY(NothingStarted(all.recorder));
        QVERIFY(all.run.boxes.isEmpty());
    }

    // The length estimate against RestrictionLimit, compared as 16-bit signed numbers, after the cut at 255.
    void lengthEstimate_data()
    {
        QTest::addColumn<bool>("longPath");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("refused");
        QTest::newRow("estimate equal to the limit passes") << false << true << 0 << false;
        QTest::newRow("one character more is refused") << false << true << -1 << true;
        QTest::newRow("limit 0 refuses") << false << false << 0 << true;
        QTest::newRow("negative limit refuses") << false << false << -1 << true;
        QTest::newRow("lowest limit refuses") << false << false << -32768 << true;
        QTest::newRow("long path: 255 never refuses") << true << false << 255 << false;
        QTest::newRow("long path: 254 refuses the cut estimate") << true << false << 254 << true;
        QTest::newRow("long path: highest limit passes") << true << false << 32767 << false;
    }
    void lengthEstimate()
    {
        QFETCH(bool, longPath);
        QFETCH(bool, relative);
        QFETCH(int, limit);
        QFETCH(bool, refused);
        ConvertAllRun all(longPath ? "cars/" + QString(120, 'c') : QString("cars"));
        QVERIFY(!longPath || all.Estimate() > 255);
        RestrictionLimit = int16_t(relative ? all.Estimate() + limit : limit);
        all.AnswerContinue();

        FileCtrls->BitBtn6->Click();

        if (refused) {
            QCOMPARE(all.run.boxes.size(), 1);
            QCOMPARE(all.run.boxes[0].type, TMsgDlgType::mtWarning);
            QCOMPARE(all.run.boxes[0].text.size(), 120);
            QCOMPARE(all.run.boxes[0].text, TooLongText);
            QVERIFY2(all.run.modals.isEmpty(), "the warning window is not shown");
            QVERIFY(NothingStarted(all.recorder));
        } else {
            QVERIFY(all.run.boxes.isEmpty());
            QCOMPARE(all.run.modals.size(), 1);
            const QList<Recording> runs = all.recorder.WaitFor(1);
            QCOMPARE(runs.size(), 1);
            QCOMPARE(runs[0].argv.mid(1), (QStringList{all.cars + "/", all.tools + "/"}));
        }
    }

    // The estimate is cut at 255, the texts handed to the batch program never are.
    void parameterTextLongerThan255IsPassedWhole()
    {
        ConvertAllRun all("cars/" + QString(150, 'c') + "/" + QString(150, 'C'),
                          "tools/" + QString(100, 't'));
        all.AnswerContinue();
        FileCtrls->BitBtn6->Click();
        const QList<Recording> runs = all.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QVERIFY(all.cars.size() + all.tools.size() > 400);
        QCOMPARE(runs[0].argv, (QStringList{all.tools + "/lx_jb.com", all.cars + "/", all.tools + "/"}));
        QVERIFY(all.run.boxes.isEmpty());
    }

    // A batch program that fails, or is not there: the error box says so, naming the program.
    void batchProgramFailures_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected"); // after the program's quoted name
        QTest::newRow("it fails") << true
                                  << " ended with exit status 1. Its last output:\n\n"
                                     "lx_jb.com: SAUBER.JAM: not a JAM file";
        QTest::newRow("it is missing") << false << "";
    }
    void batchProgramFailures()
    {
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        ConvertAllRun all;
        const QString program = all.tools + "/lx_jb.com";
        if (!installed)
            QFile::remove(program);
        const EnvironmentSetting status("LIVRIX_RECORD_EXIT", "1");
        const EnvironmentSetting message("LIVRIX_RECORD_STDERR", "lx_jb.com: SAUBER.JAM: not a JAM file\n");
        all.AnswerContinue();
        FileCtrls->BitBtn6->Click();
        if (installed) {
            QVERIFY(all.run.boxes.isEmpty()); // the end is reported when it comes
            QTRY_COMPARE(all.run.boxes.size(), 1);
            QCOMPARE(all.run.boxes[0].text, '"' + program + '"' + expected);
        } else {
            // Said before the warning window: there is nothing to start.
            QCOMPARE(all.run.boxes.size(), 1);
            QCOMPARE(
                all.run.boxes[0].text,
                "Convert All needs its batch program \"lx_jb.com\" in the converter's folder, which holds "
                "no file of that name in any letter case: " +
                    all.tools + "/. The setting Jam2Bmp in section [Extensions] of " +
                    all.run.place.ConfigDir() + "/Livrix.INI names it.");
            QVERIFY(all.run.modals.isEmpty());
            QVERIFY(NothingStarted(all.recorder));
        }
        QCOMPARE(all.run.boxes[0].type, TMsgDlgType::mtError);
        QCOMPARE(all.run.boxes[0].caption, QString("Livrix"));
    }

    // The batch programs as DOS names them, beside a converter of that kind: found in any letter
    // case, as every other name; two of them named alike are refused by name.
    void batchProgramsInAnyLetterCase_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("started"); // empty: refused
        QTest::newRow("LX_JB.COM") << int(JamFilter) << QStringList{"LX_JB.COM", "LX_BJ.COM"} << "LX_JB.COM";
        QTest::newRow("LX_BJ.COM") << int(BmpFilter) << QStringList{"LX_JB.COM", "LX_BJ.COM"} << "LX_BJ.COM";
        QTest::newRow("Lx_Jb.Com") << int(JamFilter) << QStringList{"Lx_Jb.Com"} << "Lx_Jb.Com";
        QTest::newRow("as spelled beside a twin")
            << int(JamFilter) << QStringList{"lx_jb.com", "LX_JB.COM"} << "lx_jb.com";
        QTest::newRow("two twins, neither as spelled")
            << int(JamFilter) << QStringList{"LX_JB.COM", "Lx_jb.com"} << "";
    }
    void batchProgramsInAnyLetterCase()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, programs);
        QFETCH(QString, started);
        ConvertAllRun all("cars", "gp2");
        QFile::remove(all.tools + "/lx_jb.com");
        QFile::remove(all.tools + "/lx_bj.com");
        ConverterPath = InstallRecorder(all.tools + "/CONV.COM");
        for (const QString &program : programs)
            InstallRecorder(all.tools + "/" + program);
        FileCtrls->FilterComboBox1->Pick(filter);
        all.AnswerContinue();
        FileCtrls->BitBtn6->Click();
        if (started.isEmpty()) {
            QCOMPARE(all.run.boxes.size(), 1);
            QVERIFY2(all.run.boxes[0].text.contains("holds 2 files of that name in different letter case"),
                     qPrintable(all.run.boxes[0].text));
            QVERIFY(NothingStarted(all.recorder));
            return;
        }
        const QList<Recording> runs = all.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv, (QStringList{all.tools + "/" + started, all.cars + "/", all.tools + "/"}));
        QVERIFY(all.run.boxes.isEmpty());
    }

    // At the root the shown directory already ends in "/": no second one is added.
    void rootDirectory()
    {
        ConvertAllRun all;
        all.AnswerContinue();
        FileCtrls->DirectoryListBox1->SetDirectory("/");
        QCOMPARE(FileCtrls->DirectoryListBox1->Directory(), QString("/"));
        FileCtrls->BitBtn6->Click();
        const QList<Recording> runs = all.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv, (QStringList{all.tools + "/lx_jb.com", "/", all.tools + "/"}));
    }

    // Without a directory in the converter's path the batch program is a bare name, looked up in PATH,
    // and it gets the car directory alone.
    void noConverterDirectory_data()
    {
        QTest::addColumn<QString>("converterPath");
        QTest::newRow("empty converter path") << "";
        QTest::newRow("bare converter name") << "varnex";
    }
    void noConverterDirectory()
    {
        QFETCH(QString, converterPath);
        ConvertAllRun all;
        const QString onPath = InstallRecorder(all.run.place.File("bin/lx_jb.com"));
        const EnvironmentSetting path("PATH", all.run.place.File("bin"));
        ConverterPath = converterPath;
        all.AnswerContinue();
        FileCtrls->BitBtn6->Click();
        const QList<Recording> runs = all.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv, (QStringList{onPath, all.cars + "/"}));
        QVERIFY(all.run.boxes.isEmpty());
    }

    // A blank in the car directory or the converter's directory: each still arrives as one argument.
    void namesWithBlanks_data()
    {
        QTest::addColumn<QString>("carFolder");
        QTest::addColumn<QString>("toolFolder");
        QTest::newRow("car directory") << "my cars"
                                       << "tools";
        QTest::newRow("converter's directory") << "cars"
                                               << "my tools";
        QTest::newRow("both, with a tab and a quote") << "car\tpictures \"2\""
                                                      << "my tools";
    }
    void namesWithBlanks()
    {
        QFETCH(QString, carFolder);
        QFETCH(QString, toolFolder);
        ConvertAllRun all(carFolder, toolFolder);
        QCOMPARE(FileCtrls->DirectoryListBox1->Directory(), all.cars);
        all.AnswerContinue();
        FileCtrls->BitBtn6->Click();
        const QList<Recording> runs = all.recorder.WaitFor(1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].argv, (QStringList{all.tools + "/lx_jb.com", all.cars + "/", all.tools + "/"}));
        QCOMPARE(runs[0].cwd, all.cars);
    }

    // The stand-in batch program and converter really convert the car files of the shown directory,
    // and only those.
    void realConvertAll()
    {
        const QString varnex = ToolsDir() + "/varnex";
        if (!QFileInfo(varnex).isExecutable() || !QFileInfo(ToolsDir() + "/lx_jb.com").isExecutable())
            QSKIP("the stand-in converter and batch programs are not built in LIVRIX_TOOLS_DIR");
        QImage ferrari(6, 4, QImage::Format_RGB888);
        ferrari.fill(QColor(200, 10, 10));
        QImage lotus(5, 3, QImage::Format_RGB888);
        lotus.fill(QColor(10, 120, 30));
        LivrixRun run(LimitOfCutEstimate, {{"my cars/ferrari.bmp", BitmapOf(ferrari)},
                                           {"my cars/LOTUS.bmp", BitmapOf(lotus)},
                                           {"my cars/NOTACAR.bmp", BitmapOf(lotus)}});
        const QString cars = run.place.File("my cars");
        // The JAM files come from the stand-in converter itself; car names match in any letter case.
        const QList<QPair<QString, QString>> sources = {
            {"ferrari.bmp", "ferrari.jam"}, {"LOTUS.bmp", "LOTUS.JAM"}, {"NOTACAR.bmp", "NOTACAR.JAM"}};
        for (const auto &source : sources) {
            QCOMPARE(RunTool(varnex, {"-b" + source.first, "-j" + source.second}, cars).exitCode, 0);
            QVERIFY(QFile::remove(cars + "/" + source.first));
        }
        run.Start();
        ConverterPath = varnex;
        FileCtrls->DirectoryListBox1->SetDirectory(cars);
        run.answerModal = [](TForm *) { AboutBox2->OKButton->Click(); };

        FileCtrls->BitBtn6->Click();

        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(cars + "/ferrari.bmp") && QFileInfo::exists(cars + "/LOTUS.bmp"), 15000);
        QCOMPARE(QImage(cars + "/ferrari.bmp").convertToFormat(QImage::Format_RGB888), ferrari);
        QCOMPARE(QImage(cars + "/LOTUS.bmp").convertToFormat(QImage::Format_RGB888), lotus);
        QVERIFY2(!QFileInfo::exists(cars + "/NOTACAR.bmp"), "only the car files are converted");
        QVERIFY(run.boxes.isEmpty());
    }
};

QTEST_MAIN(ConvertAllTest)
#include "tst_convertall.moc"

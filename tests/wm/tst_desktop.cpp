// Livrix on a real X server with a real window manager (run by under-wm.sh): where the frames of its
// windows land, which roles the windows carry, what a minimised modal window does to the main window,
// and the activation rule when the window manager's activations arrive late.
//
// Everything is measured from outside, with xwininfo and xprop, as the window manager sees it.
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <deque>

namespace {
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";
const QByteArray NoEditor = "[Main]\nVarnexPath=/usr/bin/true\n";

QString Output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        qFatal("%s did not finish", qPrintable(program));
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString Id(WId window)
{
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

// The value of a window property as xprop prints it ("NAME(TYPE) = value" or "NAME(TYPE): value"),
// empty when the window does not have it.
QString Property(WId window, const QString &name)
{
    const QString line = Output("xprop", {"-id", Id(window), name}).trimmed();
    static const QRegularExpression valued("^[^(]+\\([^)]*\\)(?: = |: )(.*)$",
                                           QRegularExpression::DotMatchesEverythingOption);
    return valued.match(line).captured(1).trimmed();
}

QList<int> Numbers(const QString &text)
{
    QList<int> numbers;
    static const QRegularExpression number("-?\\d+");
    for (auto match = number.globalMatch(text); match.hasNext();)
        numbers << match.next().captured().toInt();
    return numbers;
}

// The client area on the screen and the frame the window manager drew around it.
struct Placement {
    QRect client;
    QRect frame;
    bool viewable = false;
};

Placement Measure(WId window)
{
    const QString info = Output("xwininfo", {"-id", Id(window)});
    auto value = [&](const QString &label) {
        const QRegularExpression pattern(label + ":\\s+(-?\\d+)");
        return pattern.match(info).captured(1).toInt();
    };
    Placement placement;
    placement.client = QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                             value("Height"));
    placement.viewable = info.contains("IsViewable");
    const QList<int> extents = Numbers(Property(window, "_NET_FRAME_EXTENTS")); // left, right, top, bottom
    placement.frame = extents.size() == 4
                          ? placement.client.adjusted(-extents[0], -extents[2], extents[1], extents[3])
                          : QRect();
    return placement;
}

// Waits until the window manager has framed the window and nothing has moved for a while.
Placement Settled(QWidget *widget)
{
    const WId window = widget->winId();
    QElapsedTimer timer;
    timer.start();
    Placement last;
    int steady = 0;
    while (timer.elapsed() < 5000) {
        QTest::qWait(40);
        const Placement now = Measure(window);
        steady = now.viewable && !now.frame.isNull() && now.frame == last.frame ? steady + 1 : 0;
        last = now;
        if (steady >= 4)
            break;
    }
    return last;
}
Placement Settled(TForm *form)
{
    return Settled(form->Window());
}

QRect WorkArea()
{
    const QList<int> area = Numbers(Output("xprop", {"-root", "_NET_WORKAREA"}).section(" = ", 1));
    return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
}

// How far the frame's centre is from the work area's, in each direction.
QPointF OffCentre(const QRect &frame)
{
    const QRect area = WorkArea();
    return QPointF(frame.x() + frame.width() / 2.0 - (area.x() + area.width() / 2.0),
                   frame.y() + frame.height() / 2.0 - (area.y() + area.height() / 2.0));
}

bool Centred(const QRect &frame)
{
    const QPointF off = OffCentre(frame);
    return qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2;
}

QString Describe(const QRect &rect)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x() < 0 ? "" : "+")
        .arg(rect.x())
        .arg(rect.y() < 0 ? "" : "+")
        .arg(rect.y());
}

void Report(const char *what, const Placement &placement)
{
    const QPointF off = OffCentre(placement.frame);
    qInfo("%s: frame %s, client %s, frame centre off by %.1f, %.1f", what,
          qPrintable(Describe(placement.frame)), qPrintable(Describe(placement.client)), off.x(), off.y());
}

// The window manager's idea of the window: Normal, Iconic or Withdrawn.
QString WindowState(WId window)
{
    return Output("xprop", {"-id", Id(window), "WM_STATE"}).section("window state: ", 1).section('\n', 0, 0);
}

bool WaitForState(WId window, const QString &state, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (WindowState(window) == state)
            return true;
        QTest::qWait(40);
    }
    return WindowState(window) == state;
}

void Xdotool(const QStringList &arguments)
{
    QProcess::execute("xdotool", arguments);
}

// The main window of a Livrix process once it is up (at most 15 s), as xwininfo names it.
QString ProgramWindow(qint64 processId)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        QTest::qWait(100);
        for (const QString &line : Output("xwininfo", {"-root", "-tree"}).split('\n'))
            if (line.contains("\"GP2 Livrix\"") &&
                Output("xprop", {"-id", line.trimmed().section(' ', 0, 0), "_NET_WM_PID"})
                    .contains(QString::number(processId)))
                return line.trimmed().section(' ', 0, 0);
    }
    return QString();
}

// Starts the program itself, as a desktop does, and returns its main window once it is up; empty
// when it did not come up.
QString StartProgram(QProcess &program)
{
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    program.start(LIVRIX_PROGRAM, {});
    return program.waitForStarted() ? ProgramWindow(program.processId()) : QString();
}

// The program's windows from bottom to top, as the window manager stacks them.
QList<WId> Stacking()
{
    QList<WId> windows;
    const QString list = Output("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).section('#', 1);
    for (const QString &id : list.split(',', Qt::SkipEmptyParts))
        windows << id.trimmed().toULongLong(nullptr, 16);
    return windows;
}

bool Above(WId upper, WId lower)
{
    const QList<WId> windows = Stacking();
    return windows.contains(upper) && windows.contains(lower) &&
           windows.indexOf(upper) > windows.indexOf(lower);
}

WId ActiveWindow()
{
    return Output("xprop", {"-root", "_NET_ACTIVE_WINDOW"})
        .section('#', 1)
        .trimmed()
        .toULongLong(nullptr, 16);
}

// A click of the user's at a place of the screen.
void ClickAt(const QPoint &place)
{
    QProcess::execute("xdotool",
                      {"mousemove", QString::number(place.x()), QString::number(place.y()), "click", "1"});
}

// The middle of the window's title bar, clear of its buttons.
QPoint TitleBar(const Placement &placement)
{
    return QPoint(placement.frame.center().x(), (placement.frame.top() + placement.client.top()) / 2);
}

// A small window that, pressed, drags the given files as a file manager does.
class FileDragSource : public QWidget {
public:
    explicit FileDragSource(const QList<QUrl> &files) : files_(files)
    {
        setWindowTitle(QStringLiteral("drag source"));
        resize(80, 60);
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(files_);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

private:
    QList<QUrl> files_;
};

// Holds back every activation that the window system reports to a window of the program and hands it
// on only after the delay, as a slow window manager would; the program itself sees nothing else.
class LateActivations : public QObject {
public:
    explicit LateActivations(int delayMs) : delay_(delayMs) { qApp->installEventFilter(this); }
    ~LateActivations() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (replaying_ || event->type() != QEvent::WindowActivate || !watched->isWidgetType() ||
            !static_cast<QWidget *>(watched)->isWindow())
            return false;
        QPointer<QObject> target(watched);
        QTimer::singleShot(delay_, this, [this, target] {
            if (!target)
                return;
            replaying_ = true;
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(target, &activate);
            replaying_ = false;
        });
        return true;
    }

private:
    int delay_;
    bool replaying_ = false;
};
} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY2(WorkArea().isValid(), "the window manager publishes a work area");
    }

    // Every window that the descriptions centre: its frame at the first showing, and at a later one
    // (after the user moved it away, for the window that is centred at every showing).
    void centredFrames_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("everyShowing");
        QTest::newRow("wait window") << 0 << false;
        QTest::newRow("about box") << 1 << false;
        QTest::newRow("preferences") << 2 << true;
        QTest::newRow("warning window") << 3 << false;
        QTest::newRow("program browse") << 4 << false;
    }
    void centredFrames()
    {
        QFETCH(int, window);
        QFETCH(bool, everyShowing);
        LivrixRun run(BothPaths);
        run.Start();
        Settled(FileCtrls);
        TForm *const forms[] = {AboutBox, AboutBox1, BtnRightDlg, AboutBox2, BtnRightDlg1};
        TForm *form = forms[window];
        QList<Placement> showings;
        run.answerModal = [&](TForm *shown) {
            showings << Settled(shown);
            Report(QTest::currentDataTag(), showings.last());
            if (showings.size() == 1 && everyShowing) {
                // The user drags it to the top-left corner.
                Xdotool({"windowmove", QString::number(shown->Window()->winId()), "30", "40"});
                const Placement moved = Settled(shown);
                QVERIFY(moved.frame.topLeft() != showings.last().frame.topLeft());
            }
            shown->SetModalResult(mrCancel);
        };
        for (int showing = 0; showing < 3; ++showing)
            form->ShowModal();
        QCOMPARE(showings.size(), 3);
        QVERIFY2(Centred(showings[0].frame), "centred at the first showing");
        if (everyShowing) {
            QVERIFY2(Centred(showings[1].frame), "centred again after the user moved it");
            QVERIFY2(Centred(showings[2].frame), "and at the showing after that");
        } else {
            QCOMPARE(showings[1].frame, showings[0].frame);
            QCOMPARE(showings[2].frame, showings[0].frame);
        }
    }

    // The viewer opens with its frame at 4, 2 and keeps the frame's place; a picture taller than
    // the screen gives a frame that fits the work area.
    void viewerFrames()
    {
        LivrixRun run(BothPaths, {{"narrow.bmp", MakeBitmap(100, 60)},
                                  {"wide.bmp", MakeBitmap(300, 200)},
                                  {"big.bmp", MakeBitmap(400, 330)},
                                  {"tall.bmp", MakeBitmap(1, 32727)}});
        run.Start();
        Settled(FileCtrls);
        auto view = [&](const QString &file) {
            Form1->Close();
            ViewerFile = ViewerSourceName = file;
            Form1->Show();
            const Placement placement = Settled(Form1);
            Report(qPrintable("viewer, " + file), placement);
            return placement;
        };
        const QRect area = WorkArea();
        const Placement narrow = view("narrow.bmp");
        QCOMPARE(narrow.frame.topLeft(), QPoint(4, 2));
        const Placement wide = view("wide.bmp");
        QCOMPARE(wide.frame.topLeft(), QPoint(4, 2));
        // 3 : 1 makes the window as tall as the screen lets it grow, frame included.
        view("big.bmp");
        QTest::mouseClick(Form1->Button4->Widget(), Qt::LeftButton);
        const Placement zoomed = Settled(Form1);
        Report("viewer, big.bmp at 3 : 1", zoomed);
        QVERIFY2(area.contains(zoomed.frame), qPrintable(Describe(zoomed.frame)));
        const Placement tall = view("tall.bmp");
        QVERIFY2(area.contains(tall.frame), qPrintable(Describe(tall.frame)));
        const Placement again = view("narrow.bmp");
        QVERIFY2(again.frame.top() >= area.top(), qPrintable(Describe(again.frame)));
        QVERIFY2(area.contains(again.frame), qPrintable(Describe(again.frame)));
    }

    // View, 3 : 1, Close, View again, all clicked by the user: the frame keeps the place it had,
    // its title bar on the screen, round after round, also for a zoom that grows the frame beyond
    // the screen.
    void viewerFrameKeepsItsPlaceAfterAZoom_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("grows within the screen") << QSize(300, 200);
        QTest::newRow("grows beyond the screen") << QSize(500, 400);
    }
    void viewerFrameKeepsItsPlaceAfterAZoom()
    {
        QFETCH(QSize, picture);
        LivrixRun run(BothPaths, {{"CAR.BMP", MakeBitmap(picture.width(), picture.height())}});
        run.Start();
        FileCtrls->FilterComboBox1->Pick(1);
        FileCtrls->FileListBox1->SelectIndex(0);
        const Placement main = Settled(FileCtrls);
        const auto click = [](const Placement &placement, TControl *button) {
            ClickAt(placement.client.topLeft() +
                    button->Widget()->mapTo(button->Widget()->window(), button->Widget()->rect().center()));
        };
        click(main, FileCtrls->BitBtn3);
        QTRY_VERIFY_WITH_TIMEOUT(Form1->Window()->isVisible(), 3000);
        Placement shown = Settled(Form1);
        Report("viewer, first showing", shown);
        QCOMPARE(shown.frame.topLeft(), QPoint(4, 2));
        for (int round = 0; round < 3; ++round) {
            click(shown, Form1->Button4);
            QTRY_COMPARE_WITH_TIMEOUT(Form1->Image1->Width(), picture.width() * 3, 3000);
            const Placement zoomed = Settled(Form1);
            Report("viewer at 3 : 1", zoomed);
            QVERIFY2(WorkArea().contains(zoomed.frame), qPrintable(Describe(zoomed.frame)));
            click(zoomed, Form1->Button1);
            QTRY_VERIFY_WITH_TIMEOUT(!Form1->Window()->isVisible(), 3000);
            click(main, FileCtrls->BitBtn3);
            QTRY_VERIFY_WITH_TIMEOUT(Form1->Window()->isVisible(), 3000);
            shown = Settled(Form1);
            Report("viewer, shown again", shown);
            QCOMPARE(shown.frame.topLeft(), zoomed.frame.topLeft());
            QVERIFY2(WorkArea().contains(shown.frame), qPrintable(Describe(shown.frame)));
        }
    }

    // A real drag of a car file from another window onto the main window's destination field (the
    // combo box in BMP mode), through the X server's drag and drop: the file's folder opens with the
    // file selected under "JAM Files", and the field takes no file name as text.
    void fileDraggedOntoTheMainWindow()
    {
        LivrixRun run(BothPaths, {{"cars/LOTUS.JAM", "jam"}, {"cars/FERRARI.JAM", "jam"}});
        run.Start();
        FileCtrls->FilterComboBox1->Pick(1);
        const Placement main = Settled(FileCtrls);
        FileDragSource source({QUrl::fromLocalFile(run.place.File("cars/LOTUS.JAM"))});
        source.move(700, 500);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        const Placement from = Settled(&source);
        const QPoint to =
            main.client.topLeft() + FileCtrls->Edit1->Widget()->mapTo(FileCtrls->Window(), QPoint(20, 10));
        // The user presses on the source, moves over the main window in a few steps and lets go.
        QStringList moves = {"mousemove", QString::number(from.client.center().x()),
                             QString::number(from.client.center().y()), "mousedown", "1"};
        for (int step = 1; step <= 6; ++step) {
            const QPoint at = from.client.center() + (to - from.client.center()) * step / 6;
            moves << "sleep"
                  << "0.1"
                  << "mousemove" << QString::number(at.x()) << QString::number(at.y());
        }
        moves << "sleep"
              << "0.3"
              << "mouseup"
              << "1";
        QProcess::startDetached("xdotool", moves);
        QTRY_COMPARE_WITH_TIMEOUT(FileCtrls->FileEdit->Text(), QString("LOTUS.JAM"), 8000);
        QCOMPARE(FileCtrls->DirectoryListBox1->Directory(), run.place.File("cars"));
        QCOMPARE(FileCtrls->FilterComboBox1->Mask(), QString("*.jam"));
        QCOMPARE(FileCtrls->Edit1->Text(), QString("LOTUS.bmp"));
        QVERIFY2(!FileCtrls->ComboBox1->Text().contains('/'), qPrintable(FileCtrls->ComboBox1->Text()));
        QVERIFY(run.boxes.isEmpty());
    }

    // The main window is an ordinary top-level window; the others belong to it.
    void windowRoles()
    {
        LivrixRun run(BothPaths, {{"car.bmp", MakeBitmap(40, 30)}});
        run.Start();
        Settled(FileCtrls);
        const WId main = FileCtrls->Window()->winId();
        QCOMPARE(Property(main, "_NET_WM_WINDOW_TYPE"), QString("_NET_WM_WINDOW_TYPE_NORMAL"));
        QCOMPARE(Property(main, "WM_TRANSIENT_FOR"), QString());
        QCOMPARE(Settled(FileCtrls).frame.topLeft(), QPoint(85, 90));
        const QString hints = Output("xprop", {"-id", Id(main), "WM_NORMAL_HINTS"});
        QVERIFY2(hints.contains("minimum size: 487 by 348") && hints.contains("maximum size: 487 by 348"),
                 qPrintable(hints));

        // The viewer is modeless: a window of its own, listed in the task bar like the main window.
        ViewerFile = ViewerSourceName = "car.bmp";
        Form1->Show();
        Settled(Form1);
        const WId viewer = Form1->Window()->winId();
        QCOMPARE(Property(viewer, "_NET_WM_WINDOW_TYPE"), QString("_NET_WM_WINDOW_TYPE_NORMAL"));
        QCOMPARE(Property(viewer, "WM_TRANSIENT_FOR"), QString());
        QVERIFY(!Property(viewer, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
        QCOMPARE(Property(viewer, "WM_NAME"), '"' + Form1->Caption() + '"');
        QString aboutOwner;
        run.answerModal = [&](TForm *shown) {
            Settled(shown);
            aboutOwner = Property(shown->Window()->winId(), "WM_TRANSIENT_FOR");
            shown->SetModalResult(mrOk);
        };
        FileCtrls->BitBtn4->Click();
        QCOMPARE(aboutOwner, QString("window id # %1").arg(Id(main)));
    }

    // With the viewer open over the main window's top-left corner, a click on either window brings
    // that window to the front, and a click on the file list, which the viewer covered, lands on
    // the main window.
    void viewerAndMainWindowTakeTurns()
    {
        LivrixRun run(BothPaths, {{"FERRARI.JAM", "jam"}, {"FERRARI.BMP", MakeBitmap(256, 200)}});
        run.Start();
        Settled(FileCtrls);
        ViewerFile = ViewerSourceName = "FERRARI.BMP";
        Form1->Show();
        const Placement viewerPlace = Settled(Form1);
        const Placement mainPlace = Settled(FileCtrls);
        const WId main = FileCtrls->Window()->winId();
        const WId viewer = Form1->Window()->winId();
        QWidget *list = FileCtrls->FileListBox1->Widget();
        const QPoint firstRow = list->mapToGlobal(QPoint(list->width() / 2, 8));
        QVERIFY2(viewerPlace.frame.contains(firstRow), "the viewer covers the file list's first row");
        QVERIFY(FileCtrls->FileListBox1->Count() > 0);
        QCOMPARE(FileCtrls->FileListBox1->ItemIndex(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(Above(viewer, main), 3000);

        ClickAt(TitleBar(mainPlace));
        QTRY_COMPARE_WITH_TIMEOUT(ActiveWindow(), main, 3000);
        QTRY_VERIFY2_WITH_TIMEOUT(Above(main, viewer), "the main window comes in front of the viewer", 3000);
        QTRY_COMPARE_WITH_TIMEOUT(Application->ActiveForm(), static_cast<TForm *>(FileCtrls), 3000);

        ClickAt(firstRow);
        QTRY_COMPARE_WITH_TIMEOUT(FileCtrls->FileListBox1->ItemIndex(), 0, 3000);
        QVERIFY(Above(main, viewer));

        ClickAt(TitleBar(viewerPlace));
        QTRY_COMPARE_WITH_TIMEOUT(ActiveWindow(), viewer, 3000);
        QTRY_VERIFY2_WITH_TIMEOUT(Above(viewer, main), "the viewer comes in front again", 3000);
        QTRY_COMPARE_WITH_TIMEOUT(Application->ActiveForm(), static_cast<TForm *>(Form1), 3000);
    }

    // Closing the main window through the window manager, by its title-bar button or Alt+F4, keeps
    // what the user confirmed, as Exit does, and ends the program.
    void windowManagerCloseKeepsTheSettings_data()
    {
        QTest::addColumn<bool>("titleBarButton");
        QTest::newRow("title-bar button") << true;
        QTest::newRow("Alt+F4") << false;
    }
    void windowManagerCloseKeepsTheSettings()
    {
        QFETCH(bool, titleBarButton);
        LivrixRun run(BothPaths);
        run.Start();
        const Placement mainPlace = Settled(FileCtrls);
        const WId main = FileCtrls->Window()->winId();
        EditorPath = "/opt/paint/paint";
        FileCtrls->CheckBox1->SetChecked(true);
        if (titleBarButton) {
            // The close button stands last at the right end of openbox's title bar.
            const int titleHeight = mainPlace.client.top() - mainPlace.frame.top();
            ClickAt(
                QPoint(mainPlace.frame.right() - titleHeight / 2, mainPlace.frame.top() + titleHeight / 2));
        } else {
            Xdotool({"windowactivate", "--sync", QString::number(main), "key", "alt+F4"});
        }
        QTRY_VERIFY_WITH_TIMEOUT(run.application->Terminated(), 3000);
        QCOMPARE(ReadAll(run.place.File("config/Livrix.INI")),
                 QByteArray("[Main]\nBmpEditor=/opt/paint/paint\nVarnexPath=/usr/bin/true\nOverWrite=1\n"));
        QVERIFY(run.boxes.isEmpty());
    }

    // The program itself ends on Alt+F4 with its settings written.
    void programEndsOnAltF4()
    {
        TestPlace place;
        place.Write("config/Livrix.INI", BothPaths);
        QProcess program;
        const QString window = StartProgram(program);
        QVERIFY2(!window.isEmpty(), "the main window came up");
        Xdotool({"windowactivate", "--sync", window, "key", "alt+F4"});
        QVERIFY2(program.waitForFinished(10000), "the program ended");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(ReadAll(place.File("config/Livrix.INI")), BothPaths + "OverWrite=0\n");
    }

    // The program itself, as a desktop starts it: its class matches the desktop entry and it shows
    // its icon.
    void programIdentity()
    {
        TestPlace place;
        place.Write("config/Livrix.INI", BothPaths);
        QProcess program;
        const QString window = StartProgram(program);
        QVERIFY2(!window.isEmpty(), "the main window came up");
        const WId id = window.toULongLong(nullptr, 16);
        const QString windowClass = Property(id, "WM_CLASS");
        const QString type = Property(id, "_NET_WM_WINDOW_TYPE");
        const QString owner = Property(id, "WM_TRANSIENT_FOR");
        const bool icon = !Property(id, "_NET_WM_ICON").isEmpty();
        program.terminate();
        program.waitForFinished(5000);
        QCOMPARE(windowClass, QString("\"livrix\", \"livrix\""));
        QCOMPARE(type, QString("_NET_WM_WINDOW_TYPE_NORMAL"));
        QCOMPARE(owner, QString());
        QVERIFY(icon);
    }

    // The window manager lets the user minimise the about box: the program must not be left with a
    // blocked main window on the screen and no way back to the box.
    void minimisedModalBox()
    {
        LivrixRun run(BothPaths);
        run.Start();
        Settled(FileCtrls);
        const WId main = FileCtrls->Window()->winId();
        QString mainWhileMinimised, boxWhileMinimised, boxAfterRestore;
        run.answerModal = [&](TForm *shown) {
            const WId box = shown->Window()->winId();
            Settled(shown);
            Xdotool({"windowminimize", QString::number(box)});
            WaitForState(box, "Iconic");
            QTest::qWait(300);
            mainWhileMinimised = WindowState(main);
            boxWhileMinimised = WindowState(box);
            // The user brings the program back through the window list.
            Xdotool({"windowactivate", QString::number(main)});
            WaitForState(box, "Normal");
            QTest::qWait(300);
            boxAfterRestore = WindowState(box);
            shown->SetModalResult(mrOk);
        };
        FileCtrls->BitBtn4->Click();
        qInfo("box minimised: main window %s, box %s; back: box %s", qPrintable(mainWhileMinimised),
              qPrintable(boxWhileMinimised), qPrintable(boxAfterRestore));
        QVERIFY2(!(mainWhileMinimised == "Normal" && boxWhileMinimised == "Iconic"),
                 "no blocked main window on the screen while the box is minimised");
        QCOMPARE(boxAfterRestore, QString("Normal"));
        QCOMPARE(WindowState(main), QString("Normal"));
    }

    // With a path empty, the View command of a JAM file (wait window, OK) shows the viewer; the main
    // window's activation that the end of the wait window brings about may arrive after the viewer
    // is up, and must not open the preferences again. Going back to the main window does.
    void activationWithLateWindowManager_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("as it comes") << 0;
        QTest::newRow("late") << 400;
    }
    void activationWithLateWindowManager()
    {
        QFETCH(int, delayMs);
        std::unique_ptr<LateActivations> late;
        if (delayMs > 0)
            late = std::make_unique<LateActivations>(delayMs);
        // The recording converter writes the temporary bitmap, as the real one would.
        EnvironmentSetting converterWrites("LIVRIX_RECORD_BITMAP", "written.bmp");
        LivrixRun run("[Main]\nVarnexPath=" + Recorder::Program().toLocal8Bit() + "\n",
                      {{"FERRARI.JAM", "jam"}, {"written.bmp", MakeBitmap(60, 40)}});
        Recorder recorder(run.place.File("record.log"));
        run.answerModal = [](TForm *shown) {
            // The user reads the window, then answers it.
            QTimer::singleShot(500, qApp,
                               [shown] { shown->SetModalResult(shown == AboutBox ? mrOk : mrCancel); });
        };
        run.Start();
        QTest::qWait(delayMs + 800);
        QCOMPARE(run.modals, QList<TForm *>({BtnRightDlg}));
        FileCtrls->FileListBox1->SelectIndex(0);
        FileCtrls->BitBtn3->Click();
        QVERIFY(Form1->Window()->isVisible());
        QTest::qWait(delayMs + 1000);
        QCOMPARE(run.modals, QList<TForm *>({BtnRightDlg, AboutBox}));
        QCOMPARE(Application->ActiveForm(), static_cast<TForm *>(Form1));
        // The user clicks the main window while the viewer is open.
        Xdotool({"windowactivate", QString::number(FileCtrls->Window()->winId())});
        QTRY_COMPARE_WITH_TIMEOUT(run.modals.size(), 3, delayMs + 3000);
        QCOMPARE(run.modals.last(), static_cast<TForm *>(BtnRightDlg));
        QTest::qWait(delayMs + 1000);
        QCOMPARE(run.modals.size(), 3);
    }
};

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"

// What a screen reader reads: every control of every window, walked through Qt's accessibility
// interface as the desktop's accessibility bus sees it, has a name taken from what the window shows,
// never an empty one or the name the program knows the control by.
#include "Main.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <functional>

namespace {
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";

QSet<QObject *> ControlWidgets(const TWinControl *parent)
{
    QSet<QObject *> widgets;
    for (TControl *control : parent->Controls()) {
        widgets << control->Widget();
        if (auto *holder = dynamic_cast<TWinControl *>(control))
            widgets += ControlWidgets(holder);
    }
    return widgets;
}

// One word shaped like a name in the source: "BitBtn7", "Edit1", "FileEdit", "OKButton".
bool IsInternalIdentifier(const QString &name)
{
    static const QRegularExpression identifier(
        QStringLiteral("^\\S*([A-Za-z]\\d|[a-z][A-Z]|[A-Z]{2}[a-z])\\S*$"));
    return identifier.match(name).hasMatch();
}

// What a reader announces a control by: the label that the control is labelled by where there is
// one (for a combo box, Qt on this system gives its current text as its name and relies on the
// label), otherwise the control's name.
QString Announced(QAccessibleInterface *control)
{
    const auto labels = control->relations(QAccessible::Label);
    if (!labels.isEmpty())
        return labels.first().first->text(QAccessible::Name);
    return control->text(QAccessible::Name);
}

// Walks the window's tree as a reader does, checks every control of the window classes that it meets that
// takes the focus or shows a picture, and notes which controls it met.
void Walk(QAccessibleInterface *node, const QSet<QObject *> &controls, QSet<QObject *> &met,
          QStringList &faults)
{
    const bool control = controls.contains(node->object());
    if (control)
        met << node->object();
    // Also a text field that a control holds inside and that takes the focus itself (a combo box's).
    const bool innerTextField = node->role() == QAccessible::EditableText && node->state().focusable;
    if (control || innerTextField) {
        if (node->state().focusable || node->role() == QAccessible::Graphic) {
            const QString name = Announced(node);
            if (name.trimmed().isEmpty() || IsInternalIdentifier(name))
                faults << QStringLiteral("%1 (role %2) reads as \"%3\"")
                              .arg(QString::fromLatin1(node->object()->metaObject()->className()))
                              .arg(int(node->role()))
                              .arg(name);
        }
    }
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *child = node->child(i))
            Walk(child, controls, met, faults);
}

using Showing = std::function<TForm *()>;
using Control = std::function<TControl *()>;

TForm *ShowModeless(TForm *form)
{
    form->Show();
    QApplication::processEvents();
    return form;
}
} // namespace

Q_DECLARE_METATYPE(Showing)
Q_DECLARE_METATYPE(Control)

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void everyControlReadsByWhatItShows_data()
    {
        QTest::addColumn<Showing>("show");
        QTest::newRow("main window, JAM mode") << Showing([] { return static_cast<TForm *>(FileCtrls); });
        QTest::newRow("main window, a bitmap selected") << Showing([] {
            FileCtrls->FilterComboBox1->Pick(1);
            FileCtrls->FileListBox1->SelectIndex(0);
            return static_cast<TForm *>(FileCtrls);
        });
        QTest::newRow("viewer") << Showing([] {
            ViewerFile = ViewerSourceName = QStringLiteral("FERRARI.BMP");
            return ShowModeless(Form1);
        });
        // The modal windows, shown without their loops.
        QTest::newRow("wait") << Showing([] { return ShowModeless(AboutBox); });
        QTest::newRow("about") << Showing([] { return ShowModeless(AboutBox1); });
        QTest::newRow("preferences") << Showing([] { return ShowModeless(BtnRightDlg); });
        QTest::newRow("warning") << Showing([] { return ShowModeless(AboutBox2); });
        QTest::newRow("program browse") << Showing([] { return ShowModeless(BtnRightDlg1); });
    }
    void everyControlReadsByWhatItShows()
    {
        QFETCH(Showing, show);
        LivrixRun run(BothPaths, {{"FERRARI.JAM", "jam"}, {"FERRARI.BMP", MakeBitmap(8, 8)}});
        run.Start();
        TForm *form = show();
        const QSet<QObject *> controls = ControlWidgets(form);
        QSet<QObject *> met;
        QStringList faults;
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form->Window());
        QVERIFY(window);
        Walk(window, controls, met, faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // A control the walk never met is one a reader could not reach either; only the main
        // window's hidden holder of the placeholder picture is kept from it.
        QSet<QObject *> reachable = controls;
        reachable.remove(FileCtrls->BitBtn7->Widget());
        QCOMPARE(met, reachable);
    }

    // The button that only holds the preview's placeholder picture is never shown: it is neither in
    // the focus chain nor in a reader's tree.
    void placeholderHolderIsOutOfReach()
    {
        LivrixRun run(BothPaths);
        run.Start();
        QWidget *holder = FileCtrls->BitBtn7->Widget();
        QCOMPARE(holder->focusPolicy(), Qt::NoFocus);
        QSet<QObject *> met;
        QStringList faults;
        Walk(QAccessible::queryAccessibleInterface(FileCtrls->Window()), {holder}, met, faults);
        QVERIFY(met.isEmpty());
        QVERIFY(!FileCtrls->BitBtn7->Glyph().Empty());
    }

    // The controls that read by an identifier or by nothing before they were named.
    void namesComeFromTheLabelsAndCaptions_data()
    {
        QTest::addColumn<Control>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        const int edit = QAccessible::EditableText, list = QAccessible::List;
        QTest::newRow("Source File Name field")
            << Control([] { return FileCtrls->FileEdit; }) << "Source File Name" << edit;
        QTest::newRow("file list") << Control([] { return FileCtrls->FileListBox1; }) << "Source File Name"
                                   << list;
        QTest::newRow("directory list")
            << Control([] { return FileCtrls->DirectoryListBox1; }) << "Directories" << list;
        QTest::newRow("destination field")
            << Control([] { return FileCtrls->Edit1; }) << "Destination File Name" << edit;
        // Empty, as at start: Qt here names a combo box that holds a text by that text.
        QTest::newRow("destination combo box") << Control([] { return FileCtrls->ComboBox1; })
                                               << "Destination File Name" << int(QAccessible::ComboBox);
        QTest::newRow("File To Edit field")
            << Control([] { return FileCtrls->Edit3; }) << "File To Edit" << edit;
        QTest::newRow("preview") << Control([] { return FileCtrls->Image1; }) << "Bitmap preview"
                                 << int(QAccessible::Graphic);
        QTest::newRow("editor's path")
            << Control([] { return BtnRightDlg->Edit1; }) << "Path Of BMP-Editor" << edit;
        QTest::newRow("converter's path")
            << Control([] { return BtnRightDlg->Edit2; }) << "Path Of VARNEX" << edit;
        QTest::newRow("browse: file list")
            << Control([] { return BtnRightDlg1->FileListBox1; }) << "File Name" << list;
        QTest::newRow("browse: directory list")
            << Control([] { return BtnRightDlg1->DirectoryListBox1; }) << "Directory" << list;
        QTest::newRow("viewer's zoom")
            << Control([] { return Form1->Button3; }) << "2 : 1" << int(QAccessible::Button);
    }
    void namesComeFromTheLabelsAndCaptions()
    {
        QFETCH(Control, control);
        QFETCH(QString, name);
        QFETCH(int, role);
        LivrixRun run(BothPaths);
        run.Start();
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(control()->Widget());
        QCOMPARE(reader->text(QAccessible::Name), name);
        QCOMPARE(int(reader->role()), role);
    }

    // In BMP mode the destination combo box holds the proposed name, which Qt here gives as its name;
    // a reader announces it by its label, which must be the destination's.
    void destinationComboBoxIsLabelled()
    {
        LivrixRun run(BothPaths, {{"FERRARI.BMP", QByteArray()}});
        run.Start();
        FileCtrls->FilterComboBox1->Pick(1);
        FileCtrls->FileListBox1->SelectIndex(0);
        QCOMPARE(FileCtrls->ComboBox1->Text(), QString("FERRARI.jam"));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(FileCtrls->ComboBox1->Widget());
        QCOMPARE(Announced(reader), QString("Destination File Name"));
    }

    // A label's letter and a doubled "&" as a reader reads them, also after the caption changes.
    void labelCaptionAsRead()
    {
        LivrixRun run(BothPaths);
        BtnRightDlg1->Label5->SetCaption(QStringLiteral("Folders && &Links:"));
        QCOMPARE(QAccessible::queryAccessibleInterface(BtnRightDlg1->DirectoryListBox1->Widget())
                     ->text(QAccessible::Name),
                 QString("Folders & Links"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"

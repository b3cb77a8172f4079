// The file-selection controls on their own: what the file list reads, the change it reports and in
// which order, the current directory, the directory list and its label, the drive list and the filter.
#include "Application.h"
#include "Buttons.h"
#include "ColourKey.h"
#include "FileCtrl.h"
#include "StdCtrls.h"
#include "TestSupport.h"
#include "base/SysUtils.h"
#include "files/FileSystem.h"
#include "files/MountedRoots.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The controls linked as a window links them: drive -> directories -> files -> edit, filter -> files.
class SelectionForm : public TForm {
public:
    // The links at the end of each block need the control they name to exist already, so the
    // creation order matters: Edit before Files, Files before Dirs and Filter, Dirs before Drives.
    // One flag goes to both lists, because either of them can move the process's current
    // directory; currentDirectoryFollowsTheLists checks each of them.
    explicit SelectionForm(bool changesCurrentDirectory = true)
    {
        SetCaption("Selection");
        SetClientSize(320, 300);
        Edit = new TEdit(this);
        Edit->SetBounds(8, 8, 131, 20);
        Edit->SetReadOnly(true);
        Files = new TFileListBox(this);
        // The height is chosen with the item height of 16: nine entries take 144 pixels and leave
        // 2 for the frame. The page keys in keyboardSelection and the visible scroll bar in
        // longNamesAreCutNotElided count on nine entries to a page, so a change here changes their
        // expected rows.
        Files->SetBounds(8, 40, 131, 146);
        Files->SetChangesCurrentDirectory(changesCurrentDirectory);
        // The same mask as the first entry of the filter below. Linking the filter therefore
        // leaves the list's mask as it is, and the tests that open the form can expect "*.jam" in
        // the edit.
        Files->SetMask("*.jam");
        Files->SetFileEdit(Edit);
        Files->SetItemHeight(16);
        Files->SetIntegralHeight(true);
        Dirs = new TDirectoryListBox(this);
        Dirs->SetBounds(160, 40, 131, 130);
        Dirs->SetChangesCurrentDirectory(changesCurrentDirectory);
        Dirs->SetItemHeight(16);
        Path = new TLabel(this);
        Path->SetBounds(160, 175, 109, 13);
        Path->SetFont(TFont::SansSerif(-9, true));
        Dirs->SetDirLabel(Path);
        Dirs->SetFileList(Files);
        Filter = new TFilterComboBox(this);
        Filter->SetBounds(8, 200, 131, 20);
        Filter->SetFilter("JAM Files|*.jam|BMP Files|*.bmp");
        Filter->SetFileList(Files);
        Drives = new TDriveComboBox(this);
        Drives->SetBounds(160, 200, 139, 19);
        Drives->SetDirList(Dirs);
    }
    // The edit mirrors the file list: the name of the selected entry, or the mask when nothing is
    // selected. The tests read the list's state through it as well as through the list itself.
    TEdit *Edit;
    TFileListBox *Files;
    TDirectoryListBox *Dirs;
    TLabel *Path;
    TFilterComboBox *Filter;
    TDriveComboBox *Drives;
};

// As the program-browse dialog uses them: the current directory is left alone.
class BrowseForm : public SelectionForm {
public:
    // A constructor without arguments lets CreateForm and Open<BrowseForm>() build this form just
    // as they build SelectionForm, without a flag to hand over.
    BrowseForm() : SelectionForm(false) {}
};

// Leaves an empty file and truncates one that exists. The folder of the path must be there
// already, since opening a file makes no folders; a failure ends the whole test program, because a
// test on an incomplete fixture would report nonsense.
void Touch(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture %s", qPrintable(path));
}

// A fresh folder of the test's place, made current: the place itself also holds the settings folder.
QString WorkFolder(const TestPlace &place, const QString &name = "work")
{
    const QString path = place.File(name);
    QDir().mkpath(path);
    QDir::setCurrent(path);
    // The path is asked back from the system instead of returning the one put together above. If
    // the place lies behind a symbolic link the two texts differ, and the controls' directories
    // are compared with this one as exact text.
    return QDir::currentPath();
}

// Entries of a fixture folder: "f:name" a file, "x:name" a file its owner may execute, "d:name" a
// folder, "l:name>target" a link.
void MakeEntries(const QString &folder, const QStringList &entries)
{
    // Entries are made in the order given, so a folder has to come before a file inside it:
    // "d:two" and then "f:two/x.jam". A link's target is stored as written and counts from the
    // link's own folder; it need not exist, which is how "l:dangling.jam>nowhere.jam" gives a
    // dangling link.
    for (const QString &entry : entries) {
        const QString what = entry.mid(2);
        if (entry.startsWith("f:")) {
            Touch(folder + "/" + what);
        } else if (entry.startsWith("x:")) {
            // The file has to exist before its mode can be changed. 0744 gives the execute right
            // to the owner alone, which is the case the "*.exe" rows of readingRules are about.
            Touch(folder + "/" + what);
            ::chmod(QFile::encodeName(folder + "/" + what).constData(), 0744);
        } else if (entry.startsWith("d:"))
            QDir().mkpath(folder + "/" + what);
        else if (entry.startsWith("l:"))
            QFile::link(what.section('>', 1), folder + "/" + what.section('>', 0, 0));
    }
}

// The cast is unchecked, so this is for the two list boxes alone; ComboOf below is its counterpart
// for the filter and the drive list. Both give access to the Qt view, so that a test can send real
// keys and clicks and look at what is drawn.
QListView *ViewOf(TControl *control)
{
    return static_cast<QListView *>(control->Widget());
}
QComboBox *ComboOf(TControl *control)
{
    return static_cast<QComboBox *>(control->Widget());
}

// Gives a folder locked by a test its rights back on every way out of the test, a failed check's
// early return included. Declare it after the TestPlace: locals are destroyed in reverse order, so
// the folder is open again before the place itself goes.
struct RemoveGuard {
    QString path;
    ~RemoveGuard() { ::chmod(QFile::encodeName(path).constData(), 0755); }
};

} // namespace

// One application serves the whole run, while each test opens its own forms. Two records are
// shared: log_ holds the change events in the order they came, boxes_ the message boxes. Both are
// emptied before each test function and data row, and the forms are destroyed after it, so no test
// depends on an earlier one.
class FileCtrlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> app_;
    // Requests caught by the seam set in initTestCase. A test that expects an error raised inside
    // an event handler looks here, since such an error ends in a box and does not reach the test
    // as an exception.
    QList<TBoxRequest> boxes_;
    // The order of the lines is what is tested, so they are compared as a whole list. Tests clear
    // it just before the step they examine; otherwise the two lines of the first reading would
    // stand in front.
    QStringList log_;

    // The handlers are attached between creation and showing, because the first reading happens in
    // Show and has to be logged. After Open the log therefore already holds "edit *.jam|" and
    // "files *.jam|*.jam". The pointer stays valid until cleanup destroys the form.
    template <class Form = SelectionForm> Form *Open()
    {
        Form *form = nullptr;
        app_->CreateForm(form);
        Record(form);
        form->Show();
        return form;
    }

    // Every change with what the edit shows at that moment: its text and its selected text.
    void Record(SelectionForm *form)
    {
        TEdit *edit = form->Edit;
        // The part after the bar tells whether the edit's text was already selected when the event
        // came. For a picked b.jam the edit's own change logs "edit b.jam|" with nothing selected
        // yet, and the list's change that follows logs "files b.jam|b.jam".
        const auto state = [edit] { return edit->Text() + "|" + edit->SelText(); };
        edit->OnChange = [this, state](TObject *) { log_ << "edit " + state(); };
        form->Files->OnChange = [this, state](TObject *) { log_ << "files " + state(); };
        form->Filter->OnChange = [this, state](TObject *) { log_ << "filter " + state(); };
        // The directory list logs its directory and not the edit's state, so one line shows both
        // that the change was reported and that the new directory was already in force by then.
        form->Dirs->OnChange = [this, form](TObject *) { log_ << "dirs " + form->Dirs->Directory(); };
    }

private slots:
    void initTestCase()
    {
        app_ = std::make_unique<TApplication>();
        app_->SetTitle("Livrix");
        // Boxes are answered with OK at once and kept for the checks. Without the seam a test that
        // provokes an error would stop at a box that nobody closes.
        app_->SetBoxSeam([this](const TBoxRequest &request) {
            boxes_ << request;
            return int(mrOk);
        });
    }

    // Qt Test calls this before each test function and again for each data row, on the same
    // object, so the members would otherwise carry over what the previous row logged.
    void init()
    {
        boxes_.clear();
        log_.clear();
    }

    // Runs after a failed test too. The test's locals, its TestPlace among them, are gone by then,
    // so the forms outlive the folder they list for a moment.
    void cleanup() { app_->DestroyForms(); }

    void masks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("lower mask, upper name") << "*.jam"
                                                << "FERRARI.JAM" << true;
        QTest::newRow("upper mask, lower name") << "*.JAM"
                                                << "ferrari.jam" << true;
        QTest::newRow("other extension") << "*.jam"
                                         << "ferrari.jamx" << false;
        QTest::newRow("extension only at the end") << "*.jam"
                                                   << "a.jam.bmp" << false;
        QTest::newRow("all files takes no dot") << "*.*"
                                                << "README" << true;
        // The ".*" at the end of a mask does not ask for a dot in the name: "carpet" has none and
        // still matches "car*.*". The stem in front of it does count, which is why "bike" fails in
        // the next row.
        QTest::newRow("stem before .*") << "car*.*"
                                        << "carpet" << true;
        QTest::newRow("stem before .* still checked") << "car*.*"
                                                      << "bike" << false;
        QTest::newRow("question mark is one character") << "car?.bmp"
                                                        << "CAR1.BMP" << true;
        QTest::newRow("question mark is not two") << "car?.bmp"
                                                  << "car12.bmp" << false;
        // The second star first tries "y", and the "b" of the mask then meets the first "b" of
        // "xaybab" with "ab" left over. The match has to go back and let the star take "yba" so
        // that the last "b" ends the name. "xaybac" in the next row ends in "c", so no choice
        // helps.
        QTest::newRow("star goes back") << "*a*b"
                                        << "xaybab" << true;
        QTest::newRow("star goes back, fails") << "*a*b"
                                               << "xaybac" << false;
        QTest::newRow("non-ASCII case") << "ä*.jam"
                                        << "Ärger.JAM" << true;
        // This character takes two UTF-16 units in a QString and four bytes in UTF-8. The question
        // mark has to consume it whole in both forms, and masksOnUtf8Names runs this same row on
        // the bytes.
        QTest::newRow("one character outside the BMP")
            << "?.jam" << QString::fromUtf8("\xF0\x9F\x8F\x8E.jam") << true;
        QTest::newRow("list of masks") << "*.jam;*.bmp"
                                       << "x.BMP" << true;
        QTest::newRow("empty name") << "*.jam"
                                    << "" << false;
    }

    void masks()
    {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(TFileMask(mask).Matches(name), matches);
    }

    // Directories give their names in UTF-8; the mask takes them as it takes the same names as text.
    void masksOnUtf8Names_data() { masks_data(); }
    void masksOnUtf8Names()
    {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // The string_view passed to Matches owns nothing, so the bytes are kept in a named
        // variable that lives through the call.
        const QByteArray utf8 = name.toUtf8();
        QCOMPARE(TFileMask(mask).Matches(std::string_view(utf8.constData(), size_t(utf8.size()))), matches);
    }

    void readingRules_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("listed");
        // "JAM" is left out because "*.jam" needs the dot, and "x.jamx" because the mask has to
        // reach the end of the name. The listed names keep their stored capitals although the
        // comparison ignores them.
        QTest::newRow("mask regardless of case, names as stored")
            << QStringList{"f:FERRARI.JAM", "f:lotus.jam", "f:Mixed.Jam", "f:car.bmp", "f:JAM", "f:x.jamx"}
            << "*.jam" << QStringList{"FERRARI.JAM", "lotus.jam", "Mixed.Jam"};
        QTest::newRow("hidden files")
            << QStringList{"f:.hidden.jam", "f:.jam", "f:shown.jam"} << "*.jam" << QStringList{"shown.jam"};
        QTest::newRow("folders are not files")
            << QStringList{"d:folder.jam", "f:file.jam"} << "*.jam" << QStringList{"file.jam"};
        // A link counts as what it points to: the one to a file is listed under the link's name,
        // the one to a folder is not a file, and the dangling one leads to nothing.
        QTest::newRow("links to files only")
            << QStringList{"f:real.jam", "d:folder", "l:tofile.jam>real.jam", "l:tofolder.jam>folder",
                           "l:dangling.jam>nowhere.jam"}
            << "*.jam" << QStringList{"real.jam", "tofile.jam"};
        // "A.jam" and "a.jam" are equal once case is ignored, so the exact text decides and the
        // capital, with the lower code, comes first. "C.jam" still stands after "b.jam", which a
        // plain comparison of codes would turn round.
        QTest::newRow("sorted regardless of case, then exactly")
            << QStringList{"f:b.jam", "f:a.jam", "f:C.jam", "f:A.jam"} << "*.jam"
            << QStringList{"A.jam", "a.jam", "b.jam", "C.jam"};
        QTest::newRow("non-ASCII names") << QStringList{"f:ärger.JAM", "f:Zebra.jam", "f:Ärger.jam"}
                                         << "*.jam" << QStringList{"Zebra.jam", "Ärger.jam", "ärger.JAM"};
        QTest::newRow("all files") << QStringList{"f:README", "f:a.b", "f:.profile", "d:sub"} << "*.*"
                                   << QStringList{"a.b", "README"};
        QTest::newRow("blanks and quotes") << QStringList{"f:my car.jam", "f:it's \"red\".jam"} << "*.jam"
                                           << QStringList{"it's \"red\".jam", "my car.jam"};
        QTest::newRow("nothing matches") << QStringList{"f:a.bmp"} << "*.jam" << QStringList{};
        // Programs here have no extension: the "*.exe" mask for programs takes what the user may execute.
        const QStringList programs{"x:tool",    "f:notes",  "d:bin",         "f:TOOL.EXE",     "f:setup.Exe",
                                   "x:.hidden", "x:run.sh", "l:linked>tool", "l:tonotes>notes"};
        // A name reaches this list in one of two ways. "TOOL.EXE" and "setup.Exe" match by name
        // without any execute right; "tool", "run.sh" and "linked" have no such name, but the user
        // may execute them, the link through its target. "notes" and its link do neither, "bin" is
        // a folder and ".hidden" is hidden. "tool" comes before "TOOL.EXE" because it is the
        // shorter of two names that otherwise agree.
        const QStringList listedPrograms{"linked", "run.sh", "setup.Exe", "tool", "TOOL.EXE"};
        QTest::newRow("programs for the exe mask") << programs << "*.exe" << listedPrograms;
        QTest::newRow("programs for the exe mask in capitals") << programs << "*.EXE" << listedPrograms;
        QTest::newRow("programs for the exe mask among others")
            << QStringList{"x:tool", "f:a.com", "f:b.txt"} << "*.com;*.exe" << QStringList{"a.com", "tool"};
        QTest::newRow("all files beside programs") << QStringList{"x:tool", "f:notes", "d:bin", "f:TOOL.EXE"}
                                                   << "*.*" << QStringList{"notes", "tool", "TOOL.EXE"};
        // The execute right helps a name in with the "*.exe" mask and nowhere else: "tool" stays
        // out here, while "run.jam" is listed for its name and not for being a program.
        QTest::newRow("no programs for other masks")
            << QStringList{"x:tool", "x:run.jam", "f:a.jam"} << "*.jam" << QStringList{"a.jam", "run.jam"};
    }

    // The form opens with "*.jam" and reads the folder in Show. Rows with that same mask are
    // judged on this first reading, since setting an equal mask reads nothing; rows with another
    // mask are judged on the second reading that SetMask starts. The entries have to be made
    // before Open for the first kind to work.
    void readingRules()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, mask);
        QFETCH(QStringList, listed);
        TestPlace place;
        MakeEntries(WorkFolder(place), entries);
        auto *form = Open();
        form->Files->SetMask(mask);
        QCOMPARE(form->Files->Items(), listed);
        QCOMPARE(form->Files->Count(), listed.size());
        QCOMPARE(form->Files->ItemIndex(), -1);
    }

    void sortOrderIsTheCaseFreeComparison()
    {
        // The lists fold each name once; the order must stay that of comparing the names regardless
        // of case at every step, ties by the exact text. Names drawn from characters whose folding
        // is unusual: several capitals for one small letter, letters outside the BMP (folded as one
        // character from two units), lone surrogates, and ASCII punctuation between the cases.
        const QStringList pieces{"a",
                                 "A",
                                 "b",
                                 "Z",
                                 "_",
                                 ".",
                                 "1",
                                 "\u00E4",
                                 "\u00C4",
                                 "\u00DF",
                                 "\u1E9E",
                                 "\u0131",
                                 "I",
                                 "\u0130",
                                 "\u212A",
                                 "k",
                                 "K",
                                 "\u03C3",
                                 "\u03A3",
                                 "\u03C2",
                                 "\U00010400",
                                 "\U00010428",
                                 QString(QChar(0xD801)),
                                 QString(QChar(0xDC00)),
                                 "\uFF21"};
        // The fixed seed draws the same names on each run, so a failure can be repeated.
        QRandomGenerator random(20240611);
        QStringList names;
        // Each name has zero to five pieces, so empty names and duplicates occur as well. The two
        // lone surrogates can also be drawn one after the other, 0xD801 and then 0xDC00, and then
        // form the single character U+10400, which must fold as such.
        for (int i = 0; i < 3000; ++i) {
            QString name;
            for (int length = random.bounded(6); length > 0; --length)
                name += pieces.at(random.bounded(int(pieces.size())));
            names.append(name);
        }
        QStringList expected = names;
        // The plain definition of the order, folding both names at each comparison. When the
        // folded names are equal the exact text decides, so two names tie only if they are
        // identical, and it does not matter that std::sort may swap equal elements.
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            const int folded = a.compare(b, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : a < b;
        });
        QCOMPARE(FileSystem::SortedByName(names), expected);
    }

    void invalidUtf8NamesAreLeftOut()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        // The name is put together as bytes and the file made with the system call, because a
        // QString cannot carry the lone byte 0xFF through to the file system.
        const QByteArray bad = QFile::encodeName(here) + "/bad\xff.jam";
        const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        Touch(here + "/good.jam");
        // A folder whose name is not UTF-8 is left out of the directory list too; the folder whose
        // name is those bytes' look-alike (U+FFFD in UTF-8) is listed once, as itself.
        const QByteArray badFolder = QFile::encodeName(here) + "/cars\xff";
        QCOMPARE(::mkdir(badFolder.constData(), 0755), 0);
        QVERIFY(QDir().mkpath(here + "/cars\uFFFD"));
        auto *form = Open();
        QCOMPARE(form->Files->Items(), QStringList{"good.jam"});
        QCOMPARE(form->Dirs->Items().filter("cars"), QStringList{"cars\uFFFD"});
        ::unlink(bad.constData());
        ::rmdir(badFolder.constData());
    }

    // The form is created by hand instead of through Open, so that the time between creation and
    // Show can be examined: a mask set then is kept but reads nothing and reports nothing. Show
    // does the one reading, and a second Show does not repeat it.
    void firstReadingWhenTheWindowComesUp()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        Touch(here + "/a.jam");
        SelectionForm *form = nullptr;
        app_->CreateForm(form);
        Record(form);
        form->Files->SetMask("*.JAM");
        QCOMPARE(form->Files->Count(), 0);
        QVERIFY(log_.isEmpty());
        form->Show();
        QCOMPARE(form->Files->Items(), QStringList{"a.jam"});
        QCOMPARE(log_, (QStringList{"edit *.JAM|", "files *.JAM|*.JAM"}));
        QCOMPARE(form->Files->Directory(), here);
        // Cut to whole entries of 16 pixels.
        QCOMPARE((form->Files->Height() - 2 * ViewOf(form->Files)->frameWidth()) % 16, 0);
        form->Show();
        QCOMPARE(log_.size(), 2);
    }

    void directoriesReadWhenTheWindowComesUp()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:early"});
        // The directory list begins with one line for each step of the open path. For a folder
        // "/tmp/x/work" these are "/", "tmp", "x" and "work", and the subfolders follow from index
        // 4, which is the size of this list.
        QStringList pathLines{"/"};
        pathLines += here.split('/', Qt::SkipEmptyParts);
        // Built at start-up and shown later: both lists show the directory as it is by then.
        SelectionForm *form = nullptr;
        app_->CreateForm(form);
        MakeEntries(here, {"d:late", "f:late.jam"});
        form->Show();
        QCOMPARE(form->Dirs->Items(), pathLines + QStringList({"early", "late"}));
        QCOMPARE(form->Files->Items(), QStringList{"late.jam"});

        // Never shown: the directory list reads when it is asked, and opens what it lists.
        BrowseForm *hidden = nullptr;
        app_->CreateForm(hidden);
        MakeEntries(here, {"d:later"});
        QCOMPARE(hidden->Dirs->Items(), pathLines + QStringList({"early", "late", "later"}));
        BrowseForm *other = nullptr;
        app_->CreateForm(other);
        // The path lines take the indexes up to size - 1, then come "early" at size and "late" at
        // size + 1. The form was never shown and its list never asked before, so opening an entry
        // has to read the directory first, or this index would name nothing.
        other->Dirs->OpenEntry(int(pathLines.size()) + 1);
        QCOMPARE(other->Dirs->Directory(), here + "/late");
        QCOMPARE(other->Files->Directory(), here + "/late");
        QCOMPARE(QDir::currentPath(), here);
    }

    void changeChain()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"f:a.jam", "f:b.jam", "f:c.jam"});
        auto *form = Open();
        // The edit changes first, still unselected; the list's change sees its text selected.
        QCOMPARE(log_, (QStringList{"edit *.jam|", "files *.jam|*.jam"}));
        log_.clear();

        form->Files->SelectIndex(1);
        QCOMPARE(log_, (QStringList{"edit b.jam|", "files b.jam|b.jam"}));
        QCOMPARE(form->Files->ItemIndex(), 1);
        QCOMPARE(form->Files->FileName(), here + "/b.jam");
        // A text written by the list is not an edit by the user, so the Modified mark stays off.
        QVERIFY(!form->Edit->Modified());
        log_.clear();
        form->Files->SelectIndex(1);
        QVERIFY(log_.isEmpty());
        // A new item height lays the rows out again; the selected row has to survive that, and the
        // rows have to take the new height at once.
        form->Files->SetItemHeight(13);
        QVERIFY(ViewOf(form->Files)->selectionModel()->isRowSelected(1, QModelIndex()));
        QCOMPARE(ViewOf(form->Files)->visualRect(ViewOf(form->Files)->model()->index(1, 0)).height(), 13);

        // As the user does it: arrow keys and the mouse.
        QListView *view = ViewOf(form->Files);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(log_, (QStringList{"edit a.jam|", "files a.jam|a.jam"}));
        log_.clear();
        // The point is computed from the view's own geometry, because the rows are now 13 pixels
        // high. At that height the three entries take 39 pixels, so the click near the lower edge
        // further down really hits empty space.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(2, 0)).center());
        QCOMPARE(log_, (QStringList{"edit c.jam|", "files c.jam|c.jam"}));
        QCOMPARE(form->Files->ItemIndex(), 2);
        QVERIFY(view->selectionModel()->isRowSelected(2, QModelIndex()));
        log_.clear();
        // A click below the last entry, or a Ctrl+click on the selected one, selects nothing else.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, view->viewport()->height() - 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view->visualRect(view->model()->index(2, 0)).center());
        QVERIFY(log_.isEmpty());
        QCOMPARE(form->Files->ItemIndex(), 2);
        QVERIFY(view->selectionModel()->isRowSelected(2, QModelIndex()));

        // Reading again selects nothing and writes the mask; an unchanged edit raises no change.
        form->Files->Update();
        QCOMPARE(log_, (QStringList{"edit *.jam|", "files *.jam|*.jam"}));
        log_.clear();
        form->Files->Update();
        // The edit already shows the mask, so the second reading changes no text and its line is
        // missing. The list still reports, because it has read again.
        QCOMPARE(log_, (QStringList{"files *.jam|*.jam"}));
        QCOMPARE(form->Files->FileName(), QString());
    }

    void focusAloneSelectsNothing()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"f:BENETTON.JAM", "f:FERRARI.JAM"});
        auto *form = Open();
        // Focus goes to a widget of the active window, and the focus events arrive through the
        // event loop. Without these steps the list would not really receive the focus and the
        // checks would pass without having tested anything.
        QApplication::setActiveWindow(form->Window());
        log_.clear();
        form->Files->SetFocus();
        QApplication::processEvents();
        QCOMPARE(form->Files->ItemIndex(), -1);
        QCOMPARE(form->Edit->Text(), QString("*.jam"));
        QVERIFY(log_.isEmpty());
        // The arrow keys do select.
        QTest::keyClick(form->Files->Widget(), Qt::Key_Down);
        QVERIFY(form->Files->ItemIndex() >= 0);
        QVERIFY(form->Edit->Text() != QString("*.jam"));
    }

    // The moving keys of a list with nothing selected start before the first entry, although the
    // view shows the first entry as current once it has the focus.
    void keyboardSelection_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("changes");
        // Twenty entries, nine to a page.
        QTest::newRow("nothing, Down") << -1 << int(Qt::Key_Down) << 0 << 1;
        QTest::newRow("nothing, Up") << -1 << int(Qt::Key_Up) << 0 << 1;
        QTest::newRow("nothing, Home") << -1 << int(Qt::Key_Home) << 0 << 1;
        QTest::newRow("nothing, End") << -1 << int(Qt::Key_End) << 19 << 1;
        QTest::newRow("nothing, PageUp") << -1 << int(Qt::Key_PageUp) << 0 << 1;
        // With nine entries to a page, PageDown from nothing goes to the last entry of the first
        // page, row 8. From a selected entry it moves one page less one row, so row 5 leads to row
        // 13 in the row below.
        QTest::newRow("nothing, PageDown") << -1 << int(Qt::Key_PageDown) << 8 << 1;
        // No name of the list begins with Q, so the search by letter finds nothing; the focused
        // but unselected first entry must not become selected by the attempt.
        QTest::newRow("nothing, a letter") << -1 << int(Qt::Key_Q) << -1 << 0;
        QTest::newRow("selected, Down") << 5 << int(Qt::Key_Down) << 6 << 1;
        QTest::newRow("selected, Up") << 5 << int(Qt::Key_Up) << 4 << 1;
        QTest::newRow("selected, Home") << 5 << int(Qt::Key_Home) << 0 << 1;
        QTest::newRow("selected, End") << 5 << int(Qt::Key_End) << 19 << 1;
        QTest::newRow("selected, PageDown") << 5 << int(Qt::Key_PageDown) << 13 << 1;
        // At either end the key has nowhere to go. The selection stays and no change is reported,
        // hence zero in the last column.
        QTest::newRow("first, Up") << 0 << int(Qt::Key_Up) << 0 << 0;
        QTest::newRow("first, Home") << 0 << int(Qt::Key_Home) << 0 << 0;
        QTest::newRow("last, Down") << 19 << int(Qt::Key_Down) << 19 << 0;
        QTest::newRow("last, End") << 19 << int(Qt::Key_End) << 19 << 0;
    }
    void keyboardSelection()
    {
        QFETCH(int, before);
        QFETCH(int, key);
        QFETCH(int, after);
        QFETCH(int, changes);
        TestPlace place;
        const QString here = WorkFolder(place);
        QStringList names;
        // The numbers are padded to two digits, CAR01.JAM to CAR20.JAM, so that the sorted order
        // is the numeric one and names.at(row) is the entry of that row. Unpadded, CAR10 would
        // stand before CAR2.
        for (int i = 1; i <= 20; ++i)
            names << QString("CAR%1.JAM").arg(i, 2, 10, QChar('0'));
        for (const QString &name : names)
            Touch(here + "/" + name);
        auto *form = Open();
        QApplication::setActiveWindow(form->Window());
        form->Files->SelectIndex(before);
        form->Files->SetFocus();
        QApplication::processEvents();
        log_.clear();

        QTest::keyClick(form->Files->Widget(), Qt::Key(key));
        QCOMPARE(form->Files->ItemIndex(), after);
        QCOMPARE(form->Edit->Text(), after >= 0 ? names.at(after) : QString("*.jam"));
        // A change logs an edit line and a files line. Counting the files lines alone gives the
        // number of changes the list reported.
        QCOMPARE(log_.filter(QRegularExpression("^files ")).size(), changes);
        QListView *view = ViewOf(form->Files);
        if (after >= 0) {
            QCOMPARE(view->currentIndex().row(), after);
            QVERIFY(view->selectionModel()->isRowSelected(after, QModelIndex()));
            // The rectangle is in viewport coordinates, so a row scrolled out of sight has a
            // negative top or a bottom beyond the height. This shows that the list scrolls along,
            // for example to row 19 after End.
            const QRect shown = view->visualRect(view->currentIndex());
            QVERIFY(shown.top() >= 0 && shown.bottom() < view->viewport()->height());
        }
    }

    // The directory list keeps its open directory selected; the keys move that selection, Enter opens.
    void keyboardInTheDirectoryList()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:alpha", "d:beta"});
        auto *form = Open();
        QApplication::setActiveWindow(form->Window());
        QListView *view = ViewOf(form->Dirs);
        form->Dirs->SetFocus();
        QApplication::processEvents();
        // The open directory is the last line of the path, and "alpha" and "beta" follow it as its
        // subfolders. Down therefore leads to open + 1 and End to open + 2.
        const int open = int(form->Dirs->Items().indexOf(here.section('/', -1)));
        QVERIFY(view->selectionModel()->isRowSelected(open, QModelIndex()));
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(view->selectionModel()->isRowSelected(open + 1, QModelIndex()));
        QTest::keyClick(view, Qt::Key_End);
        QVERIFY(view->selectionModel()->isRowSelected(open + 2, QModelIndex()));
        // Moving the selection opens nothing; the directory changes with Enter alone. Otherwise
        // the arrow keys would drag the file list through each folder they pass.
        QCOMPARE(form->Dirs->Directory(), here);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(form->Dirs->Directory(), here + "/beta");
    }

    // A name too long for the list is cut at the list's edge: ink of its letters reaches the last
    // columns, where an ellipsis would have left them empty above the line the dots sit on.
    void longNamesAreCutNotElided()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        const QString longName = "AWWWWWWWWWWWWWWWWWWWWWWW.JAM";
        // Eleven entries are more than the nine of a page, so the scroll bar appears and narrows
        // the rows. The long name begins with A, which puts it in row 0, the row examined below.
        MakeEntries(here, {"f:" + longName, "f:b.jam", "f:c.jam", "f:d.jam", "f:e.jam", "f:f.jam", "f:g.jam",
                           "f:h.jam", "f:i.jam", "f:j.jam", "f:k.jam"});
        auto *form = Open();
        form->Files->SetFont(TFont::SansSerif(-11, true));
        form->Files->SetShowGlyphs(true);
        QListView *view = ViewOf(form->Files);
        QVERIFY(view->verticalScrollBar()->isVisible());
        QCOMPARE(form->Files->Items().first(), longName);

        const QImage image = view->viewport()->grab().toImage();
        const QRect row = view->visualRect(view->model()->index(0, 0));
        const QFontMetrics metrics(view->font());
        // The area examined is the upper half of the capitals in the last four columns. The dots
        // of an ellipsis sit on the base line, below this area, so dark pixels here can come only
        // from letters that run up to the edge.
        const int capitalsTop = row.center().y() - metrics.capHeight() / 2;
        int ink = 0;
        for (int x = image.width() - 4; x < image.width(); ++x)
            for (int y = capitalsTop; y < capitalsTop + metrics.capHeight() / 2; ++y)
                ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(ink > 0, "the last columns of the row hold no letters");
    }

    // The focused list marks its current entry with a dotted rectangle, selected or not; an unfocused
    // list shows none.
    void focusMark()
    {
        TestPlace place;
        MakeEntries(WorkFolder(place), {"f:a.jam", "f:b.jam", "f:c.jam"});
        auto *form = Open();
        QApplication::setActiveWindow(form->Window());
        QListView *view = ViewOf(form->Files);
        // Takes the top pixel line of a row from a fresh picture of the list, leaving out the
        // first and last column. The dotted rectangle runs along this line, so comparing it with
        // and without focus shows the mark.
        const auto topEdge = [view](int row) {
            const QImage image = view->viewport()->grab().toImage();
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            QList<QRgb> pixels;
            for (int x = rect.left() + 1; x < rect.right(); ++x)
                pixels << image.pixel(x, rect.top());
            return pixels;
        };
        // The dotted line: every other pixel differs from the row without the mark.
        const auto dotted = [](const QList<QRgb> &marked, const QList<QRgb> &plain) {
            int differ = 0;
            for (qsizetype i = 0; i < marked.size(); ++i)
                differ += marked.at(i) != plain.at(i) ? 1 : 0;
            return differ >= marked.size() / 3 && differ <= 2 * marked.size() / 3 + 1;
        };

        // Focus alone: the first entry is current, not selected, and marked.
        form->Edit->SetFocus();
        QApplication::processEvents();
        const QList<QRgb> unfocusedFirst = topEdge(0);
        form->Files->SetFocus();
        QApplication::processEvents();
        QCOMPARE(form->Files->ItemIndex(), -1);
        QVERIFY(dotted(topEdge(0), unfocusedFirst));

        form->Files->SelectIndex(1);
        form->Edit->SetFocus();
        QApplication::processEvents();
        // A second reference is needed, because the background of the selected row is not that of
        // the plain row measured before.
        const QList<QRgb> unfocusedSelected = topEdge(1);
        QCOMPARE(topEdge(0), unfocusedFirst);
        form->Files->SetFocus();
        QApplication::processEvents();
        QVERIFY(dotted(topEdge(1), unfocusedSelected));
        QCOMPARE(topEdge(0), unfocusedFirst);
    }

    void doubleClickAfterTheSelection()
    {
        TestPlace place;
        MakeEntries(WorkFolder(place), {"f:a.jam", "f:b.jam"});
        auto *form = Open();
        form->Files->OnDblClick = [this, form](TObject *) { log_ << "double " + form->Edit->Text(); };
        log_.clear();
        QListView *view = ViewOf(form->Files);
        const QPoint second = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
        // The double click falls on the entry that the first click has selected, so no further
        // edit or files line appears. The handler already finds the new name in the edit, which
        // lets a program open the file from there.
        QCOMPARE(log_, (QStringList{"edit b.jam|", "files b.jam|b.jam", "double b.jam"}));
    }

    void sameMaskReadsNothing()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        Touch(here + "/a.jam");
        auto *form = Open();
        log_.clear();
        // This file is made after the reading and serves as a probe: as long as "b.jam" is missing
        // from the items, the list has not read the folder again.
        Touch(here + "/b.jam");
        form->Files->SetMask("*.jam");
        QVERIFY(log_.isEmpty());
        QCOMPARE(form->Files->Items(), QStringList{"a.jam"});
        // A mask that differs only in case is another mask: it reads again.
        form->Files->SetMask("*.JAM");
        QCOMPARE(form->Files->Items(), (QStringList{"a.jam", "b.jam"}));
        QCOMPARE(log_, (QStringList{"edit *.JAM|", "files *.JAM|*.JAM"}));
    }

    void currentDirectoryFollowsTheLists_data()
    {
        QTest::addColumn<bool>("browsing");
        QTest::newRow("main window") << false;
        QTest::newRow("browse dialog") << true;
    }

    void currentDirectoryFollowsTheLists()
    {
        QFETCH(bool, browsing);
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:one", "d:two", "f:two/x.jam"});
        SelectionForm *form =
            browsing ? static_cast<SelectionForm *>(Open<BrowseForm>()) : Open<SelectionForm>();

        // The link leads from the directory list to the file list and not back. The directory list
        // still shows the work folder after this call, and so the search for "two" two lines on
        // finds an entry.
        form->Files->SetDirectory(here + "/one");
        QCOMPARE(QDir::currentPath(), browsing ? here : here + "/one");
        form->Dirs->OpenEntry(int(form->Dirs->Items().indexOf("two")));
        QCOMPARE(form->Dirs->Directory(), here + "/two");
        QCOMPARE(form->Files->Directory(), here + "/two");
        QCOMPARE(form->Files->Items(), QStringList{"x.jam"});
        QCOMPARE(QDir::currentPath(), browsing ? here : here + "/two");
        form->Dirs->SetDirectory("/");
        QCOMPARE(QDir::currentPath(), browsing ? here : QString("/"));
    }

    void applyFilePath()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"f:FERRARI.JAM", "f:pic.bmp", "d:folder.jam"});
        auto *form = Open();
        form->Files->SelectIndex(0);
        log_.clear();

        // The name of the selected entry and the mask in force are both accepted without effect:
        // no reading, no report, and the selection stays even for the mask.
        form->Files->ApplyFilePath("FERRARI.JAM");
        form->Files->ApplyFilePath("*.jam");
        QVERIFY(log_.isEmpty());
        QCOMPARE(form->Edit->Text(), QString("FERRARI.JAM"));

        // True needs both the exception and its exact message. A call that raises nothing gives
        // false, and an exception of another type passes through and fails the test.
        const auto rejects = [&](const QString &text) {
            try {
                form->Files->ApplyFilePath(text);
            } catch (const EInvalidFileName &error) {
                return error.Message() == PlatformText::InvalidFileName(text);
            }
            return false;
        };
        QFile::remove(here + "/FERRARI.JAM");
        // The list still shows this name, so the answer must come from the disk and not from the
        // items. The last of the four refusals, "../work/pic.bmp", does lead to an existing file
        // and is refused all the same.
        QVERIFY(rejects("FERRARI.JAM"));
        QVERIFY(rejects("folder.jam"));
        QVERIFY(rejects(""));
        QVERIFY(rejects("../work/pic.bmp"));
        // The stale entry stays until the list reads again.
        QCOMPARE(form->Files->Items(), QStringList{"FERRARI.JAM"});
        QVERIFY(log_.isEmpty());

        // Raised inside a handler, it reaches the standard error box.
        app_->Dispatch([&] { form->Files->ApplyFilePath("FERRARI.JAM"); });
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_[0].text, QString("Invalid file name - FERRARI.JAM."));

        // A name with a wildcard character that is a file of the list is the file, not a mask.
        QFile(here + "/a?b.jam").open(QIODevice::WriteOnly);
        form->Files->Update();
        form->Files->SelectIndex(form->Files->Items().indexOf("a?b.jam"));
        log_.clear();
        form->Files->ApplyFilePath("a?b.jam");
        QCOMPARE(form->Files->Mask(), QString("*.jam"));
        QVERIFY(log_.isEmpty());

        // A text with a wildcard that is no file of the list becomes the new mask, in the capitals
        // it was given. It finds "pic.bmp" regardless of case, and the list reads and reports as
        // it does after SetMask.
        form->Files->ApplyFilePath("*.BMP");
        QCOMPARE(form->Files->Mask(), QString("*.BMP"));
        QCOMPARE(form->Files->Items(), QStringList{"pic.bmp"});
        QCOMPARE(log_, (QStringList{"edit *.BMP|", "files *.BMP|*.BMP"}));
    }

    void directoryList()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:beta", "d:Alpha", "d:.hidden", "f:file.jam", "d:beta/inner", "f:beta/b.jam",
                           "l:linked>beta"});
        auto *form = Open();
        QStringList pathLines{"/"};
        pathLines += here.split('/', Qt::SkipEmptyParts);
        // The subfolders come after the path lines, sorted regardless of case. A link to a folder
        // counts as a folder; the hidden folder and the plain file are left out, and "inner" does
        // not appear because the list goes one level deep.
        QCOMPARE(form->Dirs->Items(), pathLines + QStringList({"Alpha", "beta", "linked"}));
        QCOMPARE(form->Dirs->Directory(), here);

        form->Files->SelectIndex(0);
        log_.clear();
        form->Dirs->OpenEntry(int(form->Dirs->Items().indexOf("beta")));
        QCOMPARE(form->Dirs->Directory(), here + "/beta");
        // Opening "beta" adds it to the path lines, and its own subfolders take the place of its
        // former siblings "Alpha" and "linked".
        QCOMPARE(form->Dirs->Items(), pathLines + QStringList({"beta", "inner"}));
        QCOMPARE(form->Files->Items(), QStringList{"b.jam"});
        // The file list reads the new directory with nothing selected before the list reports.
        QCOMPARE(log_, (QStringList{"edit *.jam|", "files *.jam|*.jam", "dirs " + here + "/beta"}));

        // Up: a line of the path opens that directory.
        form->Dirs->OpenEntry(int(pathLines.size()) - 1);
        QCOMPARE(form->Dirs->Directory(), here);
        form->Dirs->OpenEntry(0);
        QCOMPARE(form->Dirs->Directory(), QString("/"));
        QCOMPARE(form->Dirs->Items().first(), QString("/"));
        QCOMPARE(form->Files->Directory(), QString("/"));
        QCOMPARE(form->Path->Caption(), QString("/"));

        // From code, relative and with a final "/": the same rule for the text.
        QDir::setCurrent(here);
        // The relative text counts from the current directory, which the step to "/" had moved
        // away; hence the setCurrent before it. "beta/inner/../" is reduced to the work folder's
        // "beta", without the final slash, so that equal directories have equal texts.
        form->Dirs->SetDirectory("beta/inner/../");
        QCOMPARE(form->Dirs->Directory(), here + "/beta");
        log_.clear();
        form->Dirs->SetDirectory(here + "/beta");
        QVERIFY(log_.isEmpty());

        // Enter on a line opens it, as a double click does.
        QListView *view = ViewOf(form->Dirs);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(int(form->Dirs->Items().indexOf("inner")), 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(form->Dirs->Directory(), here + "/beta/inner");
        // The work folder is the last of the original path lines and keeps that index while a
        // directory below it is open. One click on the line selects it without opening, the double
        // click opens it.
        const QPoint workLine = view->visualRect(view->model()->index(int(pathLines.size()) - 1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, workLine);
        QCOMPARE(form->Dirs->Directory(), here + "/beta/inner");
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, workLine);
        QCOMPARE(form->Dirs->Directory(), here);
        QVERIFY(boxes_.isEmpty());
    }

    void directoryErrorsChangeNothing()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:gone", "f:plain.jam"});
        auto *form = Open();
        // Kept for comparison after the failures. A directory has to be checked before any control
        // takes it over, or the list, the label, the file list and the current directory would be
        // left disagreeing.
        const QStringList items = form->Dirs->Items();
        const QString caption = form->Path->Caption();
        log_.clear();

        QVERIFY_THROWS_EXCEPTION(EInvalidFileName, form->Dirs->SetDirectory(here + "/missing"));
        QVERIFY_THROWS_EXCEPTION(EInvalidFileName, form->Dirs->SetDirectory(here + "/plain.jam"));
        QVERIFY_THROWS_EXCEPTION(EInvalidFileName, form->Dirs->SetDirectory(""));
        // A directory listed a moment ago and removed since, opened by Enter: the error box.
        QVERIFY(QDir(here + "/gone").removeRecursively());
        QListView *view = ViewOf(form->Dirs);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(int(items.indexOf("gone")), 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_[0].text, PlatformText::InvalidFileName(here + "/gone") + ".");

        QCOMPARE(form->Dirs->Directory(), here);
        QCOMPARE(form->Dirs->Items(), items);
        QCOMPARE(form->Path->Caption(), caption);
        QCOMPARE(form->Files->Directory(), here);
        QCOMPARE(QDir::currentPath(), here);
        QVERIFY(log_.isEmpty());
    }

    void unreadableDirectory()
    {
        // The superuser is not held back by a folder's mode, so the failure this test needs would
        // not happen.
        if (::geteuid() == 0)
            QSKIP("Running as root, who reads a directory of mode 000 anyway; the removed directory "
                  "cases cover the failure path.");
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:locked", "f:locked/a.jam"});
        RemoveGuard guard{here + "/locked"};
        ::chmod(QFile::encodeName(here + "/locked").constData(), 0);
        auto *form = Open();
        // Written out instead of using the macro, because the message is checked too. The folder
        // exists and is merely unreadable, hence EInOutError and not the EInvalidFileName of a
        // missing one.
        try {
            form->Dirs->SetDirectory(here + "/locked");
            QFAIL("no error");
        } catch (const EInOutError &error) {
            QVERIFY(error.Message().startsWith("Cannot"));
            QVERIFY(error.Message().contains(here + "/locked"));
        }
        QCOMPARE(form->Dirs->Directory(), here);
        log_.clear();
        // The two lists fail differently. The directory list keeps its old directory, while the
        // file list raises the error with its entries dropped and the change reported. The edit
        // has no line in the log because it showed the mask already.
        QVERIFY_THROWS_EXCEPTION(EInOutError, form->Files->SetDirectory(here + "/locked"));
        QCOMPARE(form->Files->Count(), 0);
        QCOMPARE(log_, (QStringList{"files *.jam|*.jam"}));
    }

    void fileListOfAVanishedDirectory()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:cars", "f:cars/a.jam", "f:cars/b.jam"});
        QDir::setCurrent(here + "/cars");
        auto *form = Open();
        // A selected entry puts "b.jam" into the edit, so the log can show that the failed reading
        // replaces it with the mask and does not leave the name of a vanished file.
        form->Files->SelectIndex(1);
        QVERIFY(QDir(here + "/cars").removeRecursively());
        log_.clear();
        try {
            form->Files->Update();
            QFAIL("no error");
        } catch (const EInOutError &error) {
            QVERIFY(error.Message().contains(here + "/cars"));
        }
        // A sound state: nothing listed, the edit shows the mask, the change was reported.
        QCOMPARE(form->Files->Count(), 0);
        QCOMPARE(form->Files->ItemIndex(), -1);
        QCOMPARE(log_, (QStringList{"edit *.jam|", "files *.jam|*.jam"}));
    }

    void startInAVanishedDirectory()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        QDir().mkpath(here + "/gone");
        QDir::setCurrent(here + "/gone");
        SelectionForm *form = nullptr;
        app_->CreateForm(form);
        Record(form);
        // The folder has to vanish between creation and Show, which is why Open cannot be used.
        // The failure comes from the reading in Show and goes to the error box; no exception
        // reaches the test.
        QVERIFY(QDir(here + "/gone").removeRecursively());
        form->Show();
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_[0].text.contains(here + "/gone"));
        QCOMPARE(boxes_[0].type, TMsgDlgType::mtError);
        QCOMPARE(form->Files->Count(), 0);
        QCOMPARE(form->Edit->Text(), QString("*.jam"));
    }

    void labelShortening()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        const QString deep = here + "/alpha/bravo/charlie/delta/echo";
        QDir().mkpath(deep);
        const QString longLast = here + "/" + QString(60, 'x');
        QDir().mkpath(longLast);
        auto *form = Open();
        // Measured with the label's own font, the bold one set in the form. Another font would
        // give other widths and the limits below would mean nothing.
        const QFontMetrics metrics(form->Path->Widget()->font());
        // Shortened to fit the directory list; the label takes the width of what it shows.
        const int width = form->Dirs->Width();

        form->Dirs->SetDirectory(deep);
        const QString shown = form->Path->Caption();
        QVERIFY(shown.startsWith("/.../"));
        QVERIFY(shown.endsWith("/echo"));
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
        QVERIFY(form->Path->Width() >= metrics.horizontalAdvance(shown));
        // From index 4 on, the shown text begins with the slash after the dots. For
        // "/.../delta/echo" that is "/delta/echo", which has to be the end of the real path, cut
        // between directories and not within a name.
        QVERIFY(deep.endsWith(shown.mid(4)));
        // As few directories left out as fit: one more would not fit.
        const QString tail = shown.mid(5);
        // Puts back the directory next to the ones shown. For the tail "delta/echo", the path
        // without it and its slash ends in "charlie", giving "charlie/delta/echo"; with "/.../" in
        // front, this must be too wide for the list.
        const QString oneMore = deep.left(deep.size() - tail.size() - 1).section('/', -1) + "/" + tail;
        QVERIFY(metrics.horizontalAdvance("/.../" + oneMore) > width);

        form->Dirs->SetDirectory(longLast);
        // The last directory is kept whole even when it is wider than the list by itself; the
        // shortening removes what comes before it and goes no further.
        QCOMPARE(form->Path->Caption(), "/.../" + QString(60, 'x'));
        form->Dirs->SetDirectory("/");
        QCOMPARE(form->Path->Caption(), QString("/"));
    }

    void driveList()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"d:disk/cars", "d:disk/other", "d:stick", "d:own", "f:disk/cars/a.jam"});
        auto *form = Open();
        TDriveComboBox *drives = form->Drives;
        // Fixed roots replace those of the machine, so the result does not depend on what is
        // mounted. They are given out of order to show that the list sorts them.
        drives->SetRoots({here + "/stick", here + "/disk", "/"});
        const QStringList roots{"/", here + "/disk", here + "/stick"};
        QCOMPARE(drives->Items(), roots);
        QCOMPARE(drives->Drive(), QString("/"));

        // The longest root that holds the directory, from code or by opening.
        form->Dirs->SetDirectory(here + "/disk/cars");
        // "/" holds this directory too, but the longer root wins. The next directory, "own", lies
        // under neither "disk" nor "stick" and falls back to "/".
        QCOMPARE(drives->Drive(), here + "/disk");
        QCOMPARE(ComboOf(drives)->currentText(), here + "/disk");
        form->Dirs->SetDirectory(here + "/own");
        QCOMPARE(drives->Drive(), QString("/"));

        // Each root goes back to its last directory; a root not yet visited to itself.
        drives->PickDrive(here + "/disk");
        QCOMPARE(form->Dirs->Directory(), here + "/disk/cars");
        QCOMPARE(form->Files->Items(), QStringList{"a.jam"});
        QCOMPARE(form->Edit->Text(), QString("*.jam"));
        drives->PickDrive("/");
        QCOMPARE(form->Dirs->Directory(), here + "/own");
        drives->PickDrive(here + "/stick");
        QCOMPARE(form->Dirs->Directory(), here + "/stick");
        QCOMPARE(QDir::currentPath(), here + "/stick");

        // The last directory has gone: the root itself.
        QVERIFY(QDir(here + "/disk/cars").removeRecursively());
        drives->PickDrive(here + "/disk");
        QCOMPARE(form->Dirs->Directory(), here + "/disk");

        // A root that has gone: the error, and the drive list shows the list's drive again.
        QVERIFY(QDir(here + "/stick").removeRecursively());
        // The remembered directory and the root itself are both gone, so there is nothing left to
        // fall back on. The combo box has to return to "disk", or it would name a drive that the
        // directory list does not show.
        QVERIFY_THROWS_EXCEPTION(EInvalidFileName, drives->PickDrive(here + "/stick"));
        QCOMPARE(form->Dirs->Directory(), here + "/disk");
        QCOMPARE(ComboOf(drives)->currentText(), here + "/disk");
        // Chosen by the user, it goes to the error box.
        emit ComboOf(drives)->activated(int(drives->Items().indexOf(here + "/stick")));
        // QComboBox emits activated for a choice by the user, not for one made in code, so the
        // test emits it to stand for the user. The same error that PickDrive raised above is now
        // caught on the way and shown in a box.
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(drives->Drive(), here + "/disk");
    }

    void mountedRoots()
    {
        // The real mounts differ from machine to machine, so what is checked holds anywhere: "/"
        // comes first and once, each root is a directory, and the system trees are left out. The
        // slash added to the prefix keeps a root such as "/device" from being taken for "/dev".
        const QStringList roots = TDriveComboBox::MountedRoots();
        QVERIFY(!roots.isEmpty());
        QCOMPARE(roots.first(), QString("/"));
        QCOMPARE(roots.count("/"), 1);
        for (const QString &root : roots) {
            QVERIFY2(QFileInfo(root).isDir(), qPrintable(root));
            for (const QString system : {"/proc", "/sys", "/dev"})
                QVERIFY2(root != system && !root.startsWith(system + "/"), qPrintable(root));
        }
    }

    void colourKey()
    {
        // Two glyphs side by side; the whole picture's bottom-left colour is transparent in both.
        const QRgb key = qRgb(255, 0, 255);
        // Columns 0 and 1 are the enabled glyph, 2 and 3 the disabled one. The bottom-left pixel
        // of the whole strip, (0, 1), holds the key colour, while the bottom-left of the right
        // half, (2, 1), is made grey. A key taken from each half by itself would cut out that grey
        // and leave the real key colour standing.
        QImage strip(4, 2, QImage::Format_RGB32);
        strip.fill(key);
        strip.setPixel(1, 0, qRgb(0, 128, 0));
        strip.setPixel(2, 1, qRgb(128, 128, 128));
        const QImage keyed = WithColourKeyTransparent(strip);
        QCOMPARE(keyed.format(), QImage::Format_ARGB32);
        QCOMPARE(keyed.pixel(0, 1), qRgba(0, 0, 0, 0));
        QCOMPARE(keyed.pixel(1, 0), qRgb(0, 128, 0));
        QVERIFY(WithColourKeyTransparent(QImage()).isNull());

        auto *form = Open();
        auto *button = new TBitBtn(form);
        button->SetGlyph(TPicture(strip));
        button->SetNumGlyphs(2);
        const QImage enabled = button->GlyphImage(true);
        const QImage disabled = button->GlyphImage(false);
        QCOMPARE(enabled.size(), QSize(2, 2));
        QCOMPARE(enabled.pixel(1, 0), qRgb(0, 128, 0));
        QCOMPARE(qAlpha(enabled.pixel(0, 0)), 0);
        // The greyed half keeps its own bottom-left pixel: only the whole picture's key is cut out.
        QCOMPARE(disabled.pixel(0, 1), qRgb(128, 128, 128));
        // Pixel (1, 1) of the disabled glyph is (3, 1) of the strip, which still has the key
        // colour and becomes transparent.
        QCOMPARE(qAlpha(disabled.pixel(1, 1)), 0);
        button->SetNumGlyphs(1);
        // With a single glyph there is no disabled half to cut out, so the whole picture of 4 by 2
        // is used in that state too.
        QCOMPARE(button->GlyphImage(false).size(), QSize(4, 2));
    }

    void filterList()
    {
        TestPlace place;
        const QString here = WorkFolder(place);
        MakeEntries(here, {"f:a.jam", "f:b.bmp", "f:c.BMP"});
        auto *form = Open();
        TFilterComboBox *filter = form->Filter;
        QCOMPARE(filter->Items(), (QStringList{"JAM Files", "BMP Files"}));
        // The first entry is in force without having been picked, so the filter's mask is defined
        // from the start and agrees with that of the file list.
        QCOMPARE(filter->ItemIndex(), 0);
        QCOMPARE(filter->Mask(), QString("*.jam"));
        QVERIFY(!ComboOf(filter)->isEditable());

        form->Files->SelectIndex(0);
        log_.clear();
        filter->Pick(1);
        // The file list reads and reports before the filter reports.
        QCOMPARE(log_, (QStringList{"edit *.bmp|", "files *.bmp|*.bmp", "filter *.bmp|*.bmp"}));
        QCOMPARE(form->Files->Items(), (QStringList{"b.bmp", "c.BMP"}));
        QCOMPARE(filter->Mask(), QString("*.bmp"));
        QCOMPARE(ComboOf(filter)->currentText(), QString("BMP Files"));

        // The same entry again: no new reading, but the filter still reports.
        form->Files->SelectIndex(1);
        log_.clear();
        emit ComboOf(filter)->activated(1);
        // "c.BMP" is still in the edit and still selected there, which proves that the list was
        // not read again: a reading would have put the mask in its place.
        QCOMPARE(log_, (QStringList{"filter c.BMP|c.BMP"}));
        QCOMPARE(form->Files->ItemIndex(), 1);
    }

    void filterTexts_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("mask");
        // Descriptions and masks alternate between the bars. The mask in brackets is part of the
        // description and has no effect; "*.exe" after the bar is the one used.
        QTest::newRow("blanks kept") << "Exe Files (*.EXE)|*.exe|All Files   (*.*)|*.*"
                                     << QStringList{"Exe Files (*.EXE)", "All Files   (*.*)"} << "*.exe";
        QTest::newRow("description without mask") << "Everything" << QStringList{"Everything"} << "*.*";
        // Without entries the filter still answers "*.*" as its mask, the same answer as for a
        // description without one.
        QTest::newRow("empty") << "" << QStringList{} << "*.*";
    }

    void filterTexts()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, items);
        QFETCH(QString, mask);
        TestPlace place;
        WorkFolder(place);
        auto *form = Open();
        form->Filter->SetFilter(filter);
        QCOMPARE(form->Filter->Items(), items);
        QCOMPARE(form->Filter->Mask(), mask);
        // An empty filter has no entry to hand on, so the file list keeps its own "*.jam" although
        // the filter's mask reads "*.*". In the other rows the first entry's mask reaches the list
        // as soon as the filter is set.
        QCOMPARE(form->Files->Mask(), items.isEmpty() ? QString("*.jam") : mask);
    }
};

QTEST_MAIN(FileCtrlTest)
#include "tst_filectrl.moc"

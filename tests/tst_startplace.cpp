// Started with a folder or a car file, as a file manager starts it: the folder shown, the file
// selected under the filter of its kind through the file list, and what is refused.
#include "Main.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Starts the program with one argument and checks which folder, file and filter the main window
// then shows, or which refusal it gives. Folders supplies the files and LivrixRun takes them with
// the settings and the argument. A refusal is known in startRefusal once the run is constructed,
// so the good cases check that it is empty before they call Start. One test calls FindStartPlace
// and CreateLivrixWindows itself, to change the disk between the two.
const QByteArray BothPaths = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n";

// The twins folder holds two names that differ in letter case alone, so these tests need a
// case-sensitive file system. The bitmap is a real one of 8 x 4 pixels because its preview is
// measured; the JAM files are merely listed and need no valid contents.
QList<QPair<QString, QByteArray>> Folders()
{
    return {{"cars/FERRARI.JAM", "jam"},  {"cars/LOTUS.JAM", "jam"},   {"cars/ferrari.Bmp", MakeBitmap(8, 4)},
            {"cars/.hidden.jam", "jam"},  {"cars/notes.txt", "x"},     {"cars/sub/WILLIAMS.JAM", "jam"},
            {"twins/FERRARI.JAM", "jam"}, {"twins/ferrari.jam", "jam"}};
}
} // namespace

class StartPlaceTest : public QObject {
    Q_OBJECT

private slots:
    void startsThere_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("folder");   // relative to the place
        QTest::addColumn<QString>("selected"); // the text of FileEdit
        QTest::addColumn<QString>("proposal"); // the destination of the selection's mode
        QTest::newRow("JAM file, relative path") << "cars/FERRARI.JAM"
                                                 << "cars"
                                                 << "FERRARI.JAM"
                                                 << "FERRARI.bmp";
        QTest::newRow("JAM file, path through ..") << "cars/sub/../FERRARI.JAM"
                                                   << "cars"
                                                   << "FERRARI.JAM"
                                                   << "FERRARI.bmp";
        // No file has this exact spelling, but one matches when case is ignored, and the name
        // shown is the one on disk and not the one typed.
        QTest::newRow("name in another letter case") << "cars/Ferrari.jam"
                                                     << "cars"
                                                     << "FERRARI.JAM"
                                                     << "FERRARI.bmp";
        QTest::newRow("bitmap") << "cars/ferrari.Bmp"
                                << "cars"
                                << "ferrari.Bmp"
                                << "ferrari.jam";
        QTest::newRow("bitmap in another letter case") << "cars/FERRARI.BMP"
                                                       << "cars"
                                                       << "ferrari.Bmp"
                                                       << "ferrari.jam";
        // Ignoring case would find two files here, so the exact spelling has to be tried first.
        // The refusals hold the opposite case, where neither name is exact.
        QTest::newRow("exact name among two of one letter case") << "twins/ferrari.jam"
                                                                 << "twins"
                                                                 << "ferrari.jam"
                                                                 << "ferrari.bmp";
        // With a folder nothing is selected: the edit field shows the filter's mask and the
        // proposal is a mask as well.
        QTest::newRow("folder") << "cars"
                                << "cars"
                                << "*.jam"
                                << "*.bmp";
        QTest::newRow("folder with a slash") << "cars/"
                                             << "cars"
                                             << "*.jam"
                                             << "*.bmp";
        QTest::newRow("subfolder") << "cars/sub"
                                   << "cars/sub"
                                   << "*.jam"
                                   << "*.bmp";
        // The folder is empty because a relative argument counts from the place itself, where the
        // run starts.
        QTest::newRow("current folder") << "."
                                        << ""
                                        << "*.jam"
                                        << "*.bmp";
        // The file list shows no hidden file: its folder comes up with nothing selected.
        QTest::newRow("hidden JAM file") << "cars/.hidden.jam"
                                         << "cars"
                                         << "*.jam"
                                         << "*.bmp";
    }
    void startsThere()
    {
        QFETCH(QString, argument);
        QFETCH(QString, folder);
        QFETCH(QString, selected);
        QFETCH(QString, proposal);
        LivrixRun run(BothPaths, Folders(), argument);
        QVERIFY2(run.startRefusal.isEmpty(), qPrintable(run.startRefusal));
        run.Start();

        // cleanPath drops the slash that an empty folder leaves at the end, which would make the
        // comparisons fail.
        const QString shown = QDir::cleanPath(run.place.Path() + "/" + folder);
        QCOMPARE(QDir::currentPath(), shown);
        QCOMPARE(FileCtrls->DirectoryListBox1->Directory(), shown);
        QCOMPARE(FileCtrls->FileListBox1->Directory(), shown);
        QCOMPARE(FileCtrls->FileEdit->Text(), selected);
        // The expected text tells the two outcomes apart: a leading asterisk is a mask, so no file
        // is selected.
        const bool fileSelected = !selected.startsWith("*");
        const bool bitmap = selected.endsWith("bmp", Qt::CaseInsensitive);
        QCOMPARE(FileCtrls->FileEdit->Modified(), fileSelected);
        QCOMPARE(FileCtrls->FilterComboBox1->Mask(), QString(bitmap ? "*.bmp" : "*.jam"));
        QCOMPARE(FileCtrls->FileListBox1->ItemIndex() >= 0, fileSelected);
        // The proposal sits in ComboBox1 for a bitmap and in Edit1 otherwise, and the combo box is
        // visible in the first case alone.
        QCOMPARE(bitmap ? FileCtrls->ComboBox1->Text() : FileCtrls->Edit1->Text(), proposal);
        QCOMPARE(FileCtrls->ComboBox1->Visible(), bitmap);
        // Edit3 names the selected bitmap. For a JAM file or a bare folder it keeps the mask.
        QCOMPARE(FileCtrls->Edit3->Text(), QString(bitmap ? selected : "*.bmp"));
        // BitBtn1 and BitBtn3 need any selected file, while BitBtn2 needs a bitmap.
        QCOMPARE(FileCtrls->BitBtn1->Enabled(), fileSelected);
        QCOMPARE(FileCtrls->BitBtn3->Enabled(), fileSelected);
        QCOMPARE(FileCtrls->BitBtn2->Enabled(), bitmap);
        // 8 is the width of the bitmap made in Folders. Without a bitmap the picture is 64 wide.
        QCOMPARE(FileCtrls->Image1->Picture().Width(), bitmap ? 8 : 64);
        QVERIFY(run.boxes.isEmpty());
        QVERIFY(run.modals.isEmpty());
    }

    // A bitmap that cannot be shown is selected as a click selects it: the error box, then the window.
    void faultyBitmapShowsTheErrorBox()
    {
        LivrixRun run(BothPaths, {{"FAULTY.BMP", "no bitmap at all"}}, "FAULTY.BMP");
        run.Start();
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("FAULTY.BMP"));
        QVERIFY(FileCtrls->FileEdit->Modified());
        QVERIFY(!run.boxes.isEmpty());
        QCOMPARE(run.boxes.first().caption, QString("Livrix"));
        QVERIFY(FileCtrls->Widget()->isVisible());
    }

    // Without paths the preferences come up over the window that already shows the file.
    void preferencesOpenOverTheSelection()
    {
        QString selectedWhenShown;
        // The empty settings hold no program paths, which is what brings up the preferences during
        // Start.
        LivrixRun run(QByteArray(), Folders(), "cars/FERRARI.JAM");
        run.answerModal = [&](TForm *form) {
            // The text is read while the dialog is up. Reading it after Start would not show that
            // the selection came first.
            selectedWhenShown = FileCtrls->FileEdit->Text();
            // The modal result ends the dialog; Cancel leaves the paths unset.
            form->SetModalResult(mrCancel);
        };
        run.Start();
        QCOMPARE(run.modals.size(), 1);
        QCOMPARE(selectedWhenShown, QString("FERRARI.JAM"));
    }

    // A folder that goes away between the look at the argument and the start is reported, and the
    // program stays where it was rather than showing the folder it was started in as if asked to.
    void folderGoneBeforeTheStart()
    {
        QTemporaryDir place;
        QVERIFY(QDir(place.path()).mkdir("cars"));
        QString refusal;
        const std::optional<StartPlace> start = FindStartPlace(place.filePath("cars"), refusal);
        // Must hold before the optional is dereferenced below.
        QVERIFY(start);
        // rmdir removes just an empty folder, so nothing may be put into it before this step.
        QVERIFY(QDir(place.path()).rmdir("cars"));
        const QString before = QDir::currentPath();
        // The start place was valid when found, so the failure has to be noticed on entering the
        // folder and returned as text.
        QCOMPARE(CreateLivrixWindows(*start),
                 QString("cannot enter the folder '%1'.").arg(place.filePath("cars")));
        QCOMPARE(QDir::currentPath(), before);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "cars/MISSING.JAM"
                                      << "no such file 'cars/MISSING.JAM'.";
        // The wording follows the name: a missing name ending in .jam is reported as a file, other
        // names as a file or folder.
        QTest::newRow("missing folder") << "nowhere/"
                                        << "no such file or folder 'nowhere/'.";
        QTest::newRow("file of another kind")
            << "cars/notes.txt"
            << "'cars/notes.txt' is neither a folder nor a car file (.jam or .bmp).";
        // Both files in twins match when case is ignored. The argument is refused rather than one
        // of them being picked.
        QTest::newRow("two names of one letter case, neither exact") << "twins/Ferrari.Jam"
                                                                     << "no such file 'twins/Ferrari.Jam'.";
        QTest::newRow("empty") << ""
                               << "no such file or folder ''.";
        // The escape character must reach the message as the four visible characters \x1B, or
        // printing the refusal would send a control sequence to the terminal.
        QTest::newRow("control characters shown") << "cars/\x1b[2J.jam"
                                                  << "no such file 'cars/\\x1B[2J.jam'.";
    }
    void refusals()
    {
        QFETCH(QString, argument);
        QFETCH(QString, reason);
        LivrixRun run(BothPaths, Folders(), argument);
        QCOMPARE(run.startRefusal, reason);
    }

    // Dropped from a file manager onto the main window, anywhere on it (an edit that would take a
    // file's name as text too): a car file or folder opens as it does on the command line.
    void droppedOnTheMainWindow_data()
    {
        QTest::addColumn<QStringList>("dropped"); // relative to the place, or an address
        QTest::addColumn<int>("target");          // 0 the window, 1 the destination edit, 2 the file list
        QTest::addColumn<QString>("folder");      // empty: refused
        QTest::addColumn<QString>("selected");
        QTest::newRow("JAM file on the window") << QStringList{"cars/LOTUS.JAM"} << 0 << "cars"
                                                << "LOTUS.JAM";
        QTest::newRow("bitmap on the destination edit") << QStringList{"cars/ferrari.Bmp"} << 1 << "cars"
                                                        << "ferrari.Bmp";
        QTest::newRow("another letter case, on the file list")
            << QStringList{"cars/sub/williams.jam"} << 2 << "cars/sub"
            << "WILLIAMS.JAM";
        QTest::newRow("folder") << QStringList{"cars/sub"} << 0 << "cars/sub"
                                << "*.bmp";
        QTest::newRow("file of another kind") << QStringList{"cars/notes.txt"} << 1 << ""
                                              << "";
        QTest::newRow("two files") << QStringList{"cars/LOTUS.JAM", "cars/FERRARI.JAM"} << 0 << ""
                                   << "";
        QTest::newRow("a web address") << QStringList{"https://example.org/FERRARI.JAM"} << 0 << ""
                                       << "";
    }
    void droppedOnTheMainWindow()
    {
        QFETCH(QStringList, dropped);
        QFETCH(int, target);
        QFETCH(QString, folder);
        QFETCH(QString, selected);
        LivrixRun run(BothPaths, Folders());
        run.Start();
        // The main window is in BMP mode, so that a JAM file has to bring its own filter; a folder
        // keeps it.
        FileCtrls->FilterComboBox1->Pick(1);
        QList<QUrl> urls;
        for (const QString &item : dropped)
            urls << (item.contains("://") ? QUrl(item) : QUrl::fromLocalFile(run.place.File(item)));
        QMimeData mime;
        mime.setUrls(urls);
        QWidget *const targets[] = {FileCtrls->Window(), FileCtrls->Edit1->Widget(),
                                    FileCtrls->FileListBox1->Widget()};
        QWidget *on = targets[target];
        const QPointF at(on->width() / 2, on->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
        QVERIFY(drop.isAccepted());
        QApplication::processEvents();
        // The edit took no file's name as text.
        QVERIFY2(!FileCtrls->Edit1->Text().contains('/'), qPrintable(FileCtrls->Edit1->Text()));
        if (folder.isEmpty()) {
            QCOMPARE(run.boxes.size(), 1);
            QCOMPARE(run.boxes[0].type, TMsgDlgType::mtError);
            QVERIFY2(run.boxes[0].text.startsWith("Cannot open what was dropped: "),
                     qPrintable(run.boxes[0].text));
            QCOMPARE(FileCtrls->DirectoryListBox1->Directory(), run.place.Path());
            return;
        }
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.value(0).text));
        QCOMPARE(FileCtrls->DirectoryListBox1->Directory(), run.place.File(folder));
        QCOMPARE(QDir::currentPath(), run.place.File(folder));
        QCOMPARE(FileCtrls->FileEdit->Text(), selected);
        const bool bitmap = selected.endsWith(".Bmp");
        QCOMPARE(FileCtrls->FilterComboBox1->Mask(),
                 QString(bitmap || selected == "*.bmp" ? "*.bmp" : "*.jam"));
        QCOMPARE(FileCtrls->FileEdit->Modified(), !selected.startsWith('*'));
    }

    // A file dropped from the folder already shown may be newer than the list (a file manager just
    // copied it there): it is selected all the same.
    void droppedFileNewInTheShownFolder()
    {
        LivrixRun run(BothPaths, Folders());
        run.Start();
        FileCtrls->DirectoryListBox1->SetDirectory(run.place.File("cars"));
        QFile fresh(run.place.File("cars/NEW.JAM"));
        QVERIFY(fresh.open(QIODevice::WriteOnly) && fresh.write("jam") == 3);
        fresh.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(run.place.File("cars/NEW.JAM"))});
        QWidget *on = FileCtrls->Window();
        const QPoint at(on->width() / 2, on->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
        QApplication::processEvents();
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.value(0).text));
        QCOMPARE(FileCtrls->FileEdit->Text(), QString("NEW.JAM"));
    }

    // A name that is not UTF-8 comes in a file's address as its bytes: taken as a text it would name
    // its look-alike beside it.
    void droppedNameThatIsNotUtf8()
    {
        LivrixRun run(BothPaths, Folders());
        const QByteArray place = QFile::encodeName(run.place.Path());
        const QByteArrayList folders{place + "/odd\xff", place + "/odd\xef\xbf\xbd"};
        // The temporary folder's own clean-up cannot name them either.
        const auto removeFolders = qScopeGuard([&folders] {
            for (const QByteArray &folder : folders) {
                ::unlink((folder + "/LOTUS.JAM").constData());
                ::rmdir(folder.constData());
            }
        });
        for (const QByteArray &folder : folders) {
            QVERIFY(::mkdir(folder.constData(), 0700) == 0);
            QVERIFY(::close(::open((folder + "/LOTUS.JAM").constData(), O_WRONLY | O_CREAT, 0600)) == 0);
        }
        run.Start();
        QMimeData mime;
        mime.setUrls({QUrl::fromEncoded("file://" + (place + "/odd\xff/LOTUS.JAM").toPercentEncoding("/"))});
        QWidget *on = FileCtrls->Window();
        const QPoint at(on->width() / 2, on->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
        QApplication::processEvents();
        QCOMPARE(FileCtrls->DirectoryListBox1->Directory(), run.place.Path());
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes[0].text.startsWith("Cannot open what was dropped: ") &&
                     run.boxes[0].text.contains("odd\\xFF/LOTUS.JAM"),
                 qPrintable(run.boxes[0].text));
    }
};

QTEST_MAIN(StartPlaceTest)
#include "tst_startplace.moc"

// Car files in any letter case: the stand-in converter and the batch programs take a name the way DOS
// and Windows do, where FERRARI.jam and FERRARI.JAM are one file. They run as the user's programs do,
// as separate processes from the build's tools folder.
#include "Main.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// The ending decides how Put makes a file: ferrari.Jam counts as a JAM file, and a name without
// that ending gets a bitmap.
bool IsJamName(const QString &name)
{
    return name.endsWith(".jam", Qt::CaseInsensitive);
}

// The colour of the first pixel of a one-coloured bitmap, or of a JAM file read by the documented
// layout; 0 when the file holds no such picture.
QRgb FirstPixel(const QString &path)
{
    const QByteArray bytes = ReadAll(path);
    if (!bytes.startsWith("LXJM")) {
        const QImage image = QImage::fromData(bytes, "BMP");
        return image.isNull() ? 0 : image.pixel(0, 0);
    }
    // A file shorter than 27 bytes counts as holding no picture. The 0 cannot be mistaken for
    // black, because qRgb sets the alpha byte and gives 0xff000000.
    if (bytes.size() < 27)
        return 0;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const int colours = qFromLittleEndian<quint16>(data + 16);
    // With 1 in byte 6, a palette of three-byte entries starts at byte 20 and the pixel indices
    // follow it. With 2 colours the first index is byte 26; if it is 1, the colour is at bytes 23
    // to 25. With another value in byte 6 the first pixel's own bytes stand at 20. Both forms are
    // stored blue, green, red, hence the reversed order in qRgb.
    const uchar *bgr = data[6] == 1 ? data + 20 + 3 * data[20 + 3 * colours] : data + 20;
    return qRgb(bgr[2], bgr[1], bgr[0]);
}

} // namespace

// The conversion cases fill a work folder with files of distinct colours through Put, run a tool
// on it and then compare the folder with the snapshot that Put took. The colour of a result tells
// which source was read, and the names and bytes of the rest tell that nothing else was touched.
class LetterCaseTest : public QObject {
    Q_OBJECT

private:
    // A fresh place for each test row. Its seed folder is where the JAM files are made, apart from
    // work_.
    std::unique_ptr<TestPlace> place_;
    // The folder the tools are tried on. The painter's test points it at the folder of its
    // LivrixRun instead.
    QString work_;
    QHash<QString, QRgb> colours_; // the picture each file was given
    // File contents by relative name as Put left them, the basis for ExpectOnlyChanged.
    QHash<QString, QByteArray> before_;

    QString Path(const QString &name) const { return work_ + "/" + name; }
    // Lists the files of work_ and of the folders directly in it, the latter as dir/name; deeper
    // levels are not looked at. Hidden files count, so a temporary file left behind under a dotted
    // name shows up as well.
    QSet<QString> Entries() const
    {
        QSet<QString> names;
        for (const QString &name : QDir(work_).entryList(QDir::Files | QDir::Hidden))
            names.insert(name);
        for (const QString &dir : QDir(work_).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &name : QDir(Path(dir)).entryList(QDir::Files | QDir::Hidden))
                names.insert(dir + "/" + name);
        return names;
    }
    // Runs with work_ as the current folder, so that the bare names in the arguments refer to
    // files there.
    ToolRun Varnex(const QStringList &arguments) const
    {
        return RunTool(ToolsDir() + "/varnex", arguments, work_);
    }

    // Puts a car picture of a colour of its own under each name: a bitmap, or a JAM file that the
    // converter makes from one in a folder of its own, so that no name of the case plays a part.
    void Put(const QStringList &names)
    {
        for (const QString &name : names) {
            // Made from the number of files so far: the first gets (40, 200, 255), the second (60,
            // 200, 225), the third (80, 200, 195). The ninth still has blue 15; from the tenth on,
            // blue would drop below zero and wrap in qRgb.
            const QRgb colour = qRgb(40 + 20 * colours_.size(), 200, 255 - 30 * colours_.size());
            colours_.insert(name, colour);
            const QByteArray bitmap = MakeBitmap(4, 3, colour);
            // A name such as cars/FERRARI.bmp needs its folder first.
            QVERIFY(QDir().mkpath(QFileInfo(Path(name)).path()));
            if (!IsJamName(name)) {
                QFile file(Path(name));
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bitmap) == bitmap.size());
                continue;
            }
            place_->Write("seed/picture.bmp", bitmap);
            // Without -y the converter refuses a destination that exists, so a leftover
            // picture.jam would fail the next conversion.
            QFile::remove(place_->File("seed/picture.jam"));
            QCOMPARE(RunTool(ToolsDir() + "/varnex", {"-bpicture.bmp", "-jpicture.jam"}, place_->File("seed"))
                         .exitCode,
                     0);
            // QFile::rename does not overwrite, so a name that is already taken fails here instead
            // of replacing the earlier picture.
            QVERIFY(QFile::rename(place_->File("seed/picture.jam"), Path(name)));
        }
        // Takes in whatever is in the folder, not just `names`, so that ExpectOnlyChanged also
        // guards files that something else put there.
        for (const QString &name : Entries())
            before_.insert(name, ReadAll(Path(name)));
    }
    // Every file but `changed` still holds what it held, and nothing else came or went but `created`.
    void ExpectOnlyChanged(const QStringList &changed, const QStringList &created = {}) const
    {
        QSet<QString> expected(created.begin(), created.end());
        for (auto it = before_.begin(); it != before_.end(); ++it) {
            // A changed file has to be there still under its old spelling. A converter that wrote
            // FERRARI.jam in place of FERRARI.JAM would leave one name missing and one too many.
            expected.insert(it.key());
            if (!changed.contains(it.key()))
                QVERIFY2(ReadAll(Path(it.key())) == it.value(), qPrintable(it.key() + " was changed"));
        }
        QCOMPARE(Entries(), expected);
    }

private slots:
    // Qt Test calls this before every data row, so colours and snapshot start empty and the first
    // file of a row gets the same colour each time.
    void init()
    {
        place_ = std::make_unique<TestPlace>();
        work_ = place_->File("work");
        QVERIFY(QDir().mkpath(work_));
        colours_.clear();
        before_.clear();
    }
    void cleanup() { place_.reset(); }

    void converterTakesANameInAnyLetterCase_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // On success: the entry written and the entry whose picture it now holds.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readFrom");
        // On failure: what the one line on standard error must name.
        QTest::addColumn<QStringList>("named");

        const QStringList none;
        const QString nothing;
        QTest::newRow("destination spelled as it is, -y")
            << QStringList{"FERRARI.bmp", "FERRARI.JAM"}
            << QStringList{"-bFERRARI.bmp", "-jFERRARI.JAM", "-y"} << 0 << "FERRARI.JAM"
            << "FERRARI.bmp" << none;
        QTest::newRow("destination in another case, -y")
            << QStringList{"FERRARI.bmp", "FERRARI.JAM"}
            << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam", "-y"} << 0 << "FERRARI.JAM"
            << "FERRARI.bmp" << none;
        QTest::newRow("destination in another case, no -y")
            << QStringList{"FERRARI.bmp", "FERRARI.JAM"} << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam"} << 1
            << nothing << nothing << QStringList{"FERRARI.JAM: already exists", "-y"};
        // An exact spelling settles the choice, so FERRARI.JAM beside it causes no ambiguity and
        // must stay as it was.
        QTest::newRow("destination spelled as one of two variants, -y")
            << QStringList{"FERRARI.bmp", "FERRARI.JAM", "FERRARI.jam"}
            << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam", "-y"} << 0 << "FERRARI.jam"
            << "FERRARI.bmp" << none;
        // Neither file is spelled Ferrari.jam, so there is nothing to prefer; -y permits
        // overwriting but does not pick one of two.
        QTest::newRow("destination matching two variants, -y")
            << QStringList{"FERRARI.bmp", "FERRARI.JAM", "ferrari.jam"}
            << QStringList{"-bFERRARI.bmp", "-jFerrari.jam", "-y"} << 1 << nothing << nothing
            << QStringList{"Ferrari.jam", "FERRARI.JAM, ferrari.jam", "letter case"};
        QTest::newRow("destination matching two variants, no -y")
            << QStringList{"FERRARI.bmp", "FERRARI.JAM", "ferrari.jam"}
            << QStringList{"-bFERRARI.bmp", "-jFerrari.jam"} << 1 << nothing << nothing
            << QStringList{"FERRARI.JAM, ferrari.jam"};
        // With no match in any letter case, the new file takes the spelling of the argument.
        QTest::newRow("destination missing")
            << QStringList{"FERRARI.bmp", "LOTUS.JAM"} << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam"} << 0
            << "FERRARI.jam"
            << "FERRARI.bmp" << none;
        QTest::newRow("destination missing, -y")
            << QStringList{"FERRARI.bmp"} << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam", "-y"} << 0
            << "FERRARI.jam"
            << "FERRARI.bmp" << none;
        // The match finds the source under its real name; the new destination still follows the
        // argument and not the source.
        QTest::newRow("source in another case")
            << QStringList{"FERRARI.BMP"} << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam"} << 0
            << "FERRARI.jam"
            << "FERRARI.BMP" << none;
        QTest::newRow("source spelled as one of two variants")
            << QStringList{"FERRARI.BMP", "FERRARI.bmp"} << QStringList{"-bFERRARI.BMP", "-jFERRARI.jam"} << 0
            << "FERRARI.jam"
            << "FERRARI.BMP" << none;
        QTest::newRow("source matching two variants")
            << QStringList{"FERRARI.BMP", "ferrari.bmp"}
            << QStringList{"-bFerrari.bmp", "-jFERRARI.jam", "-y"} << 1 << nothing << nothing
            << QStringList{"FERRARI.BMP, ferrari.bmp"};
        QTest::newRow("source missing")
            << QStringList{"LOTUS.bmp"} << QStringList{"-bFERRARI.bmp", "-jFERRARI.jam"} << 1 << nothing
            << nothing << QStringList{"FERRARI.bmp", "No such file"};
        // The first option is the source and the second the destination, so -j before -b turns a
        // JAM file into a bitmap.
        QTest::newRow("JAM source and bitmap destination in other cases, -y")
            << QStringList{"FERRARI.JAM", "FERRARI.BMP"}
            << QStringList{"-jferrari.jam", "-bferrari.bmp", "-y"} << 0 << "FERRARI.BMP"
            << "FERRARI.JAM" << none;
        // The View command's temporary bitmap is a name like any other.
        QTest::newRow("temporary bitmap already there in capitals")
            << QStringList{"FERRARI.JAM", "LX_TEMP.BMP"}
            << QStringList{"-jFERRARI.JAM", "-blx_temp.bmp", "-y"} << 0 << "LX_TEMP.BMP"
            << "FERRARI.JAM" << none;
        QTest::newRow("last component of a path")
            << QStringList{"cars/FERRARI.bmp", "cars/FERRARI.JAM"}
            << QStringList{"-bcars/ferrari.BMP", "-jcars/ferrari.jam", "-y"} << 0 << "cars/FERRARI.JAM"
            << "cars/FERRARI.bmp" << none;
        // Folding applies to the last component alone: cars is there, CARS is not, and so the
        // source counts as missing.
        QTest::newRow("directories are taken as spelled")
            << QStringList{"cars/FERRARI.bmp"} << QStringList{"-bCARS/FERRARI.bmp", "-jcars/FERRARI.jam"} << 1
            << nothing << nothing << QStringList{"CARS/FERRARI.bmp"};
        // Only A-Z are folded: É and é stay two letters, the plain letters around them fold.
        QTest::newRow("accented capital, plain letters in another case")
            << QStringList{"FERRARI.bmp", QString::fromUtf8("ÉCURIE.JAM")}
            << QStringList{"-bFERRARI.bmp", QString::fromUtf8("-jÉcurie.jam"), "-y"} << 0
            << QString::fromUtf8("ÉCURIE.JAM") << "FERRARI.bmp" << none;
        // The small é does not match É, so a second file is created and ÉCURIE.JAM keeps its
        // content.
        QTest::newRow("accented letter in another case")
            << QStringList{"FERRARI.bmp", QString::fromUtf8("ÉCURIE.JAM")}
            << QStringList{"-bFERRARI.bmp", QString::fromUtf8("-jécurie.JAM"), "-y"} << 0
            << QString::fromUtf8("écurie.JAM") << "FERRARI.bmp" << none;
    }
    void converterTakesANameInAnyLetterCase()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, written);
        QFETCH(QString, readFrom);
        QFETCH(QStringList, named);
        Put(present);

        const ToolRun run = Varnex(arguments);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
        if (exitCode != 0) {
            QCOMPARE(run.err.count('\n'), 1);
            for (const QString &text : named)
                QVERIFY2(run.err.contains(text), qPrintable(run.err));
            // A refused conversion leaves the source and the variants of a destination byte for
            // byte as they were.
            ExpectOnlyChanged({});
            return;
        }
        QCOMPARE(run.err, QString());
        // A destination that was present counts as changed, a new one as created. When FERRARI.jam
        // is written beside LOTUS.JAM, the folder must gain exactly that one name.
        ExpectOnlyChanged({written}, present.contains(written) ? QStringList() : QStringList{written});
        // For a readFrom of FERRARI.bmp, put first, this expects (40, 200, 255); a FERRARI.JAM put
        // second held (60, 200, 225) before the run.
        QCOMPARE(FirstPixel(Path(written)), colours_.value(readFrom));
    }

    // The painter's day: the main window proposes FERRARI.jam for the painted FERRARI.bmp, and the
    // converter puts the painted picture into the car's one file, FERRARI.JAM.
    void paintedBitmapGoesBackIntoTheCarsJamFile()
    {
        // Painted in a colour the car lacks: the palette check, which has its own suite, is off.
        LivrixRun run("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=" + QFile::encodeName(ToolsDir()) +
                      "/varnex\nOverWrite=1\nPaletteCheck=0\n");
        // From here Put, Path and Varnex work in the main window's folder; the seed folder stays
        // in place_.
        work_ = run.place.Path();
        Put({"FERRARI.JAM"});
        QCOMPARE(Varnex({"-jFERRARI.JAM", "-bFERRARI.bmp"}).exitCode, 0);
        // The colours from Put have 200 as their green part, so the check on the result cannot
        // pass on the car's old picture.
        const QRgb painted = qRgb(12, 34, 56);
        run.place.Write("FERRARI.bmp", MakeBitmap(4, 3, painted));
        // Even in another letter case the name stands for the car's existing file, so the
        // conversion started from the window needs the overwrite box that OverWrite=1 ticks.
        const ToolRun refused = Varnex({"-bFERRARI.bmp", "-jFERRARI.jam"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("FERRARI.JAM: already exists"), qPrintable(refused.err));

        run.Start();
        // Entry 1 is the BMP filter; the painted file is not listed before that.
        FileCtrls->FilterComboBox1->Pick(1);
        const int index = FileCtrls->FileListBox1->Items().indexOf("FERRARI.bmp");
        QVERIFY(index >= 0);
        FileCtrls->FileListBox1->SelectIndex(index);
        QCOMPARE(FileCtrls->ComboBox1->Text(), QString("FERRARI.jam"));
        QVERIFY(FileCtrls->CheckBox1->Checked());
        FileCtrls->BitBtn1->Click();

        // The converter runs as a process of its own, so the result is polled for up to ten
        // seconds. A file still too short to hold a pixel reads as 0 and the wait goes on.
        QTRY_COMPARE_WITH_TIMEOUT(FirstPixel(Path("FERRARI.JAM")), painted, 10000);
        const QStringList files = QDir(work_).entryList(QDir::Files | QDir::Hidden);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(QSet<QString>(files.begin(), files.end()), (QSet<QString>{"FERRARI.JAM", "FERRARI.bmp"}));
        QVERIFY(run.boxes.isEmpty());
    }

    void batchProgramsTakeEachCarOnce_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("present");
        // "DESTINATION<SOURCE": the file written and the one whose picture it now holds.
        QTest::addColumn<QStringList>("conversions");
        QTest::addColumn<QStringList>("failedCars"); // the names each failed car's line shows
        QTest::addColumn<QString>("summary");

        const QStringList none;
        QTest::newRow("bitmaps onto the JAM files there in capitals")
            << "lx_bj.com" << QStringList{"FERRARI.bmp", "FERRARI.JAM", "Lotus.Bmp", "LOTUS.JAM"}
            << QStringList{"FERRARI.JAM<FERRARI.bmp", "LOTUS.JAM<Lotus.Bmp"} << none << "2 of 2";
        // A new file keeps the base name of its source and gets a lower-case extension, so
        // williams.BMP gives williams.jam.
        QTest::newRow("bitmaps with no JAM file yet")
            << "lx_bj.com" << QStringList{"FERRARI.bmp", "williams.BMP"}
            << QStringList{"FERRARI.jam<FERRARI.bmp", "williams.jam<williams.BMP"} << none << "2 of 2";
        // Cars are counted, not files: three bitmaps make two cars. FERRARI fails as a whole and
        // its JAM file keeps its picture.
        QTest::newRow("two bitmaps of one car")
            << "lx_bj.com" << QStringList{"FERRARI.bmp", "ferrari.bmp", "FERRARI.JAM", "LOTUS.BMP"}
            << QStringList{"LOTUS.jam<LOTUS.BMP"} << QStringList{"FERRARI.bmp, ferrari.bmp"} << "1 of 2";
        QTest::newRow("two JAM files of one car as destination")
            << "lx_bj.com" << QStringList{"FERRARI.bmp", "FERRARI.JAM", "Ferrari.jam"} << none
            << QStringList{"FERRARI.JAM, Ferrari.jam"} << "0 of 1";
        QTest::newRow("JAM files onto the bitmaps there in any case")
            << "lx_jb.com" << QStringList{"FERRARI.JAM", "ferrari.BMP", "lotus.jam"}
            << QStringList{"ferrari.BMP<FERRARI.JAM", "lotus.bmp<lotus.jam"} << none << "2 of 2";
        // The three spellings fold to one car and share one line, sorted with capitals before
        // small letters.
        QTest::newRow("two JAM files of one car")
            << "lx_jb.com" << QStringList{"LOTUS.JAM", "lotus.jam", "Lotus.Jam", "MINARDI.JAM"}
            << QStringList{"MINARDI.bmp<MINARDI.JAM"} << QStringList{"LOTUS.JAM, Lotus.Jam, lotus.jam"}
            << "1 of 2";
    }
    void batchProgramsTakeEachCarOnce()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, present);
        QFETCH(QStringList, conversions);
        QFETCH(QStringList, failedCars);
        QFETCH(QString, summary);
        Put(present);

        // Both folders are passed with a closing slash, first the cars and then the tools, and the
        // program is not started in the car folder itself.
        const ToolRun run =
            RunTool(ToolsDir() + "/" + program, {work_ + "/", ToolsDir() + "/"}, place_->Path());
        QCOMPARE(run.exitCode, failedCars.isEmpty() ? 0 : 1);
        // The leading colon and blank pin the first number, so that 2 of 2 is not found inside 12
        // of 2.
        QVERIFY2(run.out.contains(": " + summary + " car "), qPrintable(run.out));
        QStringList written;
        for (const QString &conversion : conversions) {
            // FERRARI.JAM<FERRARI.bmp splits into the destination before the sign and the source
            // after it.
            const QString destination = conversion.section('<', 0, 0);
            const QString source = conversion.section('<', 1);
            written << destination;
            QVERIFY2(run.out.contains(source + " -> " + destination + "\n"), qPrintable(run.out));
            QCOMPARE(FirstPixel(Path(destination)), colours_.value(source));
        }
        for (const QString &names : failedCars) {
            QVERIFY2(run.out.contains(names + " FAILED\n"), qPrintable(run.out));
            // Standard output carries the verdict and standard error the reason, both under the
            // same list of names.
            QVERIFY2(run.err.contains(names + ": ") && run.err.contains("letter case"), qPrintable(run.err));
        }
        QStringList created;
        for (const QString &name : written)
            if (!present.contains(name))
                created << name;
        // Files of a failed car are not in `written`, so this holds them to their old content
        // along with the sources.
        ExpectOnlyChanged(written, created);
    }

    void converterTellsItsVersion()
    {
        const ToolRun run = Varnex({"--version"});
        QCOMPARE(run.exitCode, 0);
        // At least two numbers are asked for: varnex 1.2 passes and varnex 1 does not.
        QVERIFY2(QRegularExpression("^varnex \\d+\\.\\d+(\\.\\d+)*\n$").match(run.out).hasMatch(),
                 qPrintable(run.out));
    }
};

QTEST_MAIN(LetterCaseTest)
#include "tst_lettercase.moc"

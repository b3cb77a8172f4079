// The palette check on the way from bitmap to car file, through the main window with the stand-in
// converter: bitmaps as editors save them, held against the palette of the car file they replace;
// the box and its three choices; the copy that reaches the car in the car's own colours; the user's
// bitmap untouched; the car's palette kept for the run; the check's off switch; Convert All.
#include "Main.h"
#include "PaletteGuard.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit5.h"
#include "Unit7.h"

#include "BmpFile.h"
#include "PaletteFit.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QByteArray Settings = "[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\nOverWrite=1\n"
                            "[Extensions]\nRestriction=255\n";

constexpr int Width = 16;
constexpr int Height = 6;

// The game's palette as the car file holds it: 256 distinct colours (the red of each differs).
QList<QRgb> CarPalette()
{
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette << qRgb((i * 53) & 0xFF, (i * 97 + 11) & 0xFF, (i * 151 + 29) & 0xFF);
    return palette;
}

// The car picture: the entries 3 to 42 of the palette, nothing else.
int EntryAt(int x, int y)
{
    return (x + Width * y) % 40 + 3;
}

// Rows bottom-up and padded to four bytes, as a bitmap stores them.
QByteArray StoredRows(int bytesPerPixel, const std::function<void(QByteArray &, int, int)> &put)
{
    QByteArray pixels;
    const int rowBytes = (Width * bytesPerPixel + 3) / 4 * 4;
    for (int line = 0; line < Height; ++line) {
        QByteArray row;
        for (int x = 0; x < Width; ++x)
            put(row, x, Height - 1 - line);
        row.append(QByteArray(rowBytes - row.size(), '\0'));
        pixels += row;
    }
    return pixels;
}

QByteArray EightBit(const QList<QRgb> &palette, const std::function<int(int, int)> &entry)
{
    BitmapHeaders headers;
    headers.width = Width;
    headers.height = Height;
    headers.bits = 8;
    return AssembleBitmap(headers, palette, StoredRows(1, [&](QByteArray &row, int x, int y) {
                              row.append(char(entry(x, y)));
                          }));
}

QByteArray TrueColour(int bits, const std::function<QRgb(int, int)> &colour)
{
    BitmapHeaders headers;
    headers.width = Width;
    headers.height = Height;
    headers.bits = bits;
    return AssembleBitmap(headers, {}, StoredRows(bits / 8, [&](QByteArray &row, int x, int y) {
                              const QRgb c = colour(x, y);
                              row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
                              if (bits == 32)
                                  row.append('\0');
                          }));
}

QRgb CarColourAt(int x, int y)
{
    return CarPalette()[EntryAt(x, y)];
}

// The car picture with a 124-byte header and its rows run-length encoded, one run a pixel.
QByteArray RunLengthEncoded()
{
    QByteArray pixels;
    for (int line = 0; line < Height; ++line) {
        for (int x = 0; x < Width; ++x)
            pixels.append(char(1)).append(char(EntryAt(x, Height - 1 - line)));
        pixels.append(char(0)).append(char(0));
    }
    pixels.append(char(0)).append(char(1));
    BitmapHeaders headers;
    headers.width = Width;
    headers.height = Height;
    headers.bits = 8;
    headers.headerBytes = 124;
    headers.compression = 1;
    return AssembleBitmap(headers, CarPalette(), pixels);
}

// Every pixel of a bitmap as 0xFFrrggbb, top row first, read by the codec.
QList<QRgb> PixelsOf(const QByteArray &bitmap)
{
    const imagefiles::ByteView bytes{reinterpret_cast<const uint8_t *>(bitmap.constData()),
                                     size_t(bitmap.size())};
    const imagefiles::BmpLayout layout =
        imagefiles::ReadBmpLayout(bytes, "bitmap", imagefiles::CheckDimensions);
    std::vector<uint32_t> pixels(size_t(layout.width) * layout.height);
    imagefiles::DecodeBmp(bytes, layout, "bitmap",
                          imagefiles::Rgb32Rows{pixels.data(), ptrdiff_t(layout.width)});
    return QList<QRgb>(pixels.begin(), pixels.end());
}

QList<QRgb> PaletteOf(const QByteArray &bitmap)
{
    const imagefiles::ByteView bytes{reinterpret_cast<const uint8_t *>(bitmap.constData()),
                                     size_t(bitmap.size())};
    QList<QRgb> palette;
    for (const imagefiles::Colour &c :
         imagefiles::ReadBmpLayout(bytes, "bitmap", imagefiles::CheckDimensions).palette)
        palette << qRgb(c.red, c.green, c.blue);
    return palette;
}

QString Varnex()
{
    return ToolsDir() + "/varnex";
}

ino_t InodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The car file written from `bitmap` by the stand-in converter, as the game's car files are.
void MakeCarFile(const LivrixRun &run, const QString &car, const QByteArray &bitmap)
{
    run.place.Write("car-source.bmp.in", bitmap);
    QVERIFY(QFile::rename(run.place.File("car-source.bmp.in"), run.place.File("car-source.tmp")));
    const ToolRun made = RunTool(Varnex(), {"-bcar-source.tmp", "-j" + car, "-y"}, run.place.Path());
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    QFile::remove(run.place.File("car-source.tmp"));
}

// The car file converted back into a bitmap by the stand-in converter.
QByteArray CarAsBitmap(const LivrixRun &run, const QString &car)
{
    const ToolRun back = RunTool(Varnex(), {"-j" + car, "-bback.tmp", "-y"}, run.place.Path());
    const QByteArray bytes = ReadAll(run.place.File("back.tmp"));
    QFile::remove(run.place.File("back.tmp"));
    return back.exitCode == 0 ? bytes : QByteArray();
}

void SelectBitmap(const QString &name)
{
    FileCtrls->FilterComboBox1->Pick(1);
    const int index = FileCtrls->FileListBox1->Items().indexOf(name);
    QVERIFY2(index >= 0, qPrintable(name));
    FileCtrls->FileListBox1->SelectIndex(index);
}

// The temporary files of the check, in any letter case: none may be left.
QStringList TemporaryFilesLeft(const LivrixRun &run)
{
    QStringList left;
    for (const QString &entry : QDir(run.place.Path()).entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(PaletteGuard::CarPaletteBitmap, Qt::CaseInsensitive) == 0 ||
            entry.compare(PaletteGuard::CopyBitmap, Qt::CaseInsensitive) == 0)
            left << entry;
    return left;
}

// The pixels of the copy shown in the box that are in the marking colour.
int MarkedPixels()
{
    const QImage &shown = PaletteDlg->Image1->Picture().Image();
    int marked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            marked += (shown.pixel(x, y) & 0xFFFFFFu) == 0xFF00FFu ? 1 : 0;
    return marked;
}

// Answers the palette box with `choice` and keeps what it said; any other modal window with OK.
struct PaletteBoxAnswer {
    int choice = mrCancel;
    int shown = 0;
    QString text;
    QStringList list;
    bool copyOffered = false;
    // The copy's pixels in the marking colour, before and after a click on "Mark Changed Pixels".
    int markedBefore = -1;
    int markedAfter = -1;
    void operator()(TForm *form)
    {
        if (form != PaletteDlg) {
            form->SetModalResult(mrOk);
            return;
        }
        ++shown;
        text = PaletteDlg->Label1->Caption();
        list = PaletteDlg->Memo1->Visible() ? PaletteDlg->Memo1->Lines() : QStringList();
        copyOffered = PaletteDlg->CopyBtn->Visible();
        if (PaletteDlg->CheckBox1->Visible()) {
            markedBefore = MarkedPixels();
            QTest::mouseClick(PaletteDlg->CheckBox1->Widget(), Qt::LeftButton);
            markedAfter = MarkedPixels();
        }
        form->SetModalResult(choice);
    }
};

bool SkipWithoutVarnex()
{
    return !QFileInfo(Varnex()).isExecutable();
}

} // namespace

class PaletteGuardTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (SkipWithoutVarnex())
            QSKIP("the stand-in converter is not built in LIVRIX_TOOLS_DIR");
    }

    // Bitmaps as editors save them, converted with the copy chosen wherever the box comes: the car
    // file then holds the car's palette and, where every colour was in it, the colours of every pixel.
    void bitmapsAsEditorsSaveThem_data()
    {
        QTest::addColumn<QByteArray>("bitmap");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("sameColours");

        const QList<QRgb> car = CarPalette();
        QList<QRgb> unusedChanged = car;
        unusedChanged[200] = qRgb(1, 2, 3);
        QList<QRgb> reordered;
        for (int i = 255; i >= 0; --i)
            reordered << car[i];
        auto newColours = [](int x, int y) { return y == 0 ? qRgb(250, 250, 250 - x) : CarColourAt(x, y); };

        QTest::newRow("8-bit in the car's palette") << EightBit(car, EntryAt) << false << QString() << true;
        QTest::newRow("8-bit, an unused entry changed")
            << EightBit(unusedChanged, EntryAt) << false << QString() << true;
        QTest::newRow("8-bit, the palette re-ordered")
            << EightBit(reordered, [](int x, int y) { return 255 - EntryAt(x, y); }) << true
            << "differs from the car's in 40 entries that its pixels use. In a copy laid out in the car's "
               "palette nothing changes on screen."
            << true;
        QTest::newRow("24-bit, only the car's colours")
            << TrueColour(24, CarColourAt) << true
            << "FERRARI.bmp is a 24-bit bitmap, and the car takes 8 bits a pixel in its own palette. In a "
               "copy "
               "laid out in the car's palette nothing changes on screen."
            << true;
        QTest::newRow("24-bit with new colours")
            << TrueColour(24, newColours) << true
            << "In a copy laid out in the car's palette 16 pixels of 16 colours change" << false;
        QTest::newRow("32-bit, only the car's colours")
            << TrueColour(32, CarColourAt) << true << "FERRARI.bmp is a 32-bit bitmap" << true;
        QTest::newRow("124-byte header, run-length encoded")
            << RunLengthEncoded() << false << QString() << true;
    }
    void bitmapsAsEditorsSaveThem()
    {
        QFETCH(QByteArray, bitmap);
        QFETCH(bool, asked);
        QFETCH(QString, said);
        QFETCH(bool, sameColours);

        LivrixRun run(Settings, {{"FERRARI.bmp", bitmap}});
        MakeCarFile(run, "FERRARI.JAM", EightBit(CarPalette(), EntryAt));
        PaletteBoxAnswer answer;
        answer.choice = mrYes;
        run.answerModal = [&answer](TForm *form) { answer(form); };
        run.Start();
        ConverterPath = Varnex();
        SelectBitmap("FERRARI.bmp");
        QCOMPARE(FileCtrls->ComboBox1->Text(), QString("FERRARI.jam"));
        const ino_t before = InodeOf(run.place.File("FERRARI.JAM"));

        FileCtrls->BitBtn1->Click();

        QTRY_VERIFY_WITH_TIMEOUT(InodeOf(run.place.File("FERRARI.JAM")) != before, 20000);
        QVERIFY(WaitForStartedPrograms());
        QCOMPARE(answer.shown, asked ? 1 : 0);
        if (asked) {
            QVERIFY2(answer.text.contains(said), qPrintable(answer.text));
            QVERIFY(answer.copyOffered);
        }
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.isEmpty() ? QString() : run.boxes[0].text));
        // A bitmap that passes goes as it is, its unused entries too; the copy takes the car's palette.
        const QByteArray back = CarAsBitmap(run, "FERRARI.JAM");
        QCOMPARE(PaletteOf(back), asked ? CarPalette() : PaletteOf(bitmap));
        if (sameColours)
            QCOMPARE(PixelsOf(back), PixelsOf(bitmap));
        QCOMPARE(ReadAll(run.place.File("FERRARI.bmp")), bitmap);
        QCOMPARE(TemporaryFilesLeft(run), QStringList());
    }

    // New colours take the nearest the car has: each changed pixel of the copy is the car colour
    // nearest to what it was, and the copy's other pixels keep theirs.
    void newColoursTakeTheNearest()
    {
        auto colours = [](int x, int y) { return y == 2 ? qRgb(250, 250, 250 - x) : CarColourAt(x, y); };
        const QByteArray bitmap = TrueColour(24, colours);
        LivrixRun run(Settings, {{"FERRARI.bmp", bitmap}});
        MakeCarFile(run, "FERRARI.JAM", EightBit(CarPalette(), EntryAt));
        PaletteBoxAnswer answer;
        answer.choice = mrYes;
        run.answerModal = [&answer](TForm *form) { answer(form); };
        run.Start();
        ConverterPath = Varnex();
        SelectBitmap("FERRARI.bmp");
        const ino_t before = InodeOf(run.place.File("FERRARI.JAM"));
        FileCtrls->BitBtn1->Click();
        QTRY_VERIFY_WITH_TIMEOUT(InodeOf(run.place.File("FERRARI.JAM")) != before, 20000);
        QVERIFY(WaitForStartedPrograms());
        // The box showed the copy, and on request its changed pixels, the third row, marked.
        QCOMPARE(answer.markedBefore, 0);
        QCOMPARE(answer.markedAfter, Width);

        const QList<QRgb> back = PixelsOf(CarAsBitmap(run, "FERRARI.JAM"));
        const QList<QRgb> car = CarPalette();
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const QRgb was = colours(x, y);
                const QRgb now = back[y * Width + x] | 0xFF000000u;
                if (y != 2) {
                    QCOMPARE(now, was);
                    continue;
                }
                const auto distance = [was](QRgb c) {
                    return imagefiles::ColourDistance(
                        {uint8_t(qBlue(was)), uint8_t(qGreen(was)), uint8_t(qRed(was))},
                        {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))});
                };
                for (const QRgb candidate : car)
                    QVERIFY(distance(now) <= distance(candidate));
            }
    }

    // "Convert As It Is" hands the converter the user's own bitmap; "Cancel" converts nothing.
    void asItIsAndCancel_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("as it is") << int(mrNo);
        QTest::newRow("cancel") << int(mrCancel);
    }
    void asItIsAndCancel()
    {
        QFETCH(int, choice);
        const QByteArray bitmap = TrueColour(24, CarColourAt);
        LivrixRun run(Settings, {{"FERRARI.bmp", bitmap}});
        MakeCarFile(run, "FERRARI.JAM", EightBit(CarPalette(), EntryAt));
        const QByteArray carBefore = ReadAll(run.place.File("FERRARI.JAM"));
        PaletteBoxAnswer answer;
        answer.choice = choice;
        run.answerModal = [&answer](TForm *form) { answer(form); };
        run.Start();
        ConverterPath = Varnex();
        SelectBitmap("FERRARI.bmp");
        const ino_t before = InodeOf(run.place.File("FERRARI.JAM"));

        FileCtrls->BitBtn1->Click();

        QTRY_COMPARE_WITH_TIMEOUT(answer.shown, 1, 20000);
        QVERIFY(WaitForStartedPrograms());
        if (choice == mrCancel) {
            QTest::qWait(200);
            QCOMPARE(InodeOf(run.place.File("FERRARI.JAM")), before);
            QCOMPARE(ReadAll(run.place.File("FERRARI.JAM")), carBefore);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(InodeOf(run.place.File("FERRARI.JAM")) != before, 20000);
            QVERIFY(WaitForStartedPrograms());
            // The stand-in re-orders the palette by first use: what the check is there to catch.
            QVERIFY(PaletteOf(CarAsBitmap(run, "FERRARI.JAM")) != CarPalette());
        }
        QCOMPARE(ReadAll(run.place.File("FERRARI.bmp")), bitmap);
        QCOMPARE(TemporaryFilesLeft(run), QStringList());
        QVERIFY(run.boxes.isEmpty());
    }

    // What the converter is asked to do, with the recorder as converter: no car file, no check; an
    // unreadable bitmap, no check; the check off; and the car's palette kept while the car file is
    // unchanged.
    void whenTheConverterIsAsked()
    {
        LivrixRun run(Settings, {{"FERRARI.bmp", EightBit(CarPalette(), EntryAt)},
                                 {"LOTUS.bmp", "not a bitmap"},
                                 {"SAUBER.bmp", EightBit(CarPalette(), EntryAt)},
                                 {"SAUBER.JAM", "the car"},
                                 {"LOTUS.JAM", "the car"},
                                 {"palette.bin", EightBit(CarPalette(), EntryAt)}});
        run.Start();
        Recorder recorder(run.place.File("record.log"));
        const EnvironmentSetting writes("LIVRIX_RECORD_BITMAP", run.place.File("palette.bin"));
        ConverterPath = Recorder::Program();
        auto convert = [&](const QString &bitmap, const QString &car) {
            SelectBitmap(bitmap);
            FileCtrls->ComboBox1->SetText(car);
            FileCtrls->BitBtn1->Click();
            QVERIFY(WaitForStartedPrograms());
        };
        auto argumentsOf = [&](int from) {
            QStringList all;
            for (const Recording &r : recorder.Now().mid(from))
                all << r.argv.mid(1).join(' ');
            return all;
        };

        convert("FERRARI.bmp", "FERRARI.JAM"); // no such car file
        QCOMPARE(argumentsOf(0), QStringList{"-bFERRARI.bmp -jFERRARI.JAM -y"});
        convert("LOTUS.bmp", "LOTUS.JAM"); // not a bitmap: the converter says so itself
        QCOMPARE(argumentsOf(1), QStringList{"-bLOTUS.bmp -jLOTUS.JAM -y"});
        convert("SAUBER.bmp", "sauber.jam"); // the car file in another letter case
        QCOMPARE(argumentsOf(2),
                 (QStringList{"-jSAUBER.JAM -blx_pal.bmp -y", "-bSAUBER.bmp -jsauber.jam -y"}));
        convert("SAUBER.bmp", "SAUBER.JAM"); // the palette is kept
        QCOMPARE(argumentsOf(4), QStringList{"-bSAUBER.bmp -jSAUBER.JAM -y"});
        run.place.Write("SAUBER.JAM", "the car, painted again");
        convert("SAUBER.bmp", "SAUBER.JAM"); // the car file changed: asked again
        QCOMPARE(argumentsOf(5),
                 (QStringList{"-jSAUBER.JAM -blx_pal.bmp -y", "-bSAUBER.bmp -jSAUBER.JAM -y"}));
        run.place.Write("config/Livrix.INI",
                        QByteArray(Settings).replace("[Main]\n", "[Main]\nPaletteCheck=0\n"));
        run.place.Write("SAUBER.JAM", "the car, painted once more");
        convert("SAUBER.bmp", "SAUBER.JAM"); // the check off
        QCOMPARE(argumentsOf(7), QStringList{"-bSAUBER.bmp -jSAUBER.JAM -y"});

        // The recorder refuses to write a car file (its conversions end in the error box); no
        // palette box came.
        QVERIFY(!run.modals.contains(PaletteDlg));
        QCOMPARE(TemporaryFilesLeft(run), QStringList());
    }

    // A converter that cannot write the car's palette bitmap: the box gives its report and offers
    // only "Convert As It Is" and "Cancel".
    void converterCannotGiveThePalette()
    {
        LivrixRun run(Settings, {{"FERRARI.bmp", TrueColour(24, CarColourAt)}, {"FERRARI.JAM", "damaged"}});
        PaletteBoxAnswer answer;
        answer.choice = mrNo;
        run.answerModal = [&answer](TForm *form) { answer(form); };
        run.Start();
        ConverterPath = Varnex();
        SelectBitmap("FERRARI.bmp");

        FileCtrls->BitBtn1->Click();

        QTRY_COMPARE_WITH_TIMEOUT(answer.shown, 1, 20000);
        QVERIFY(!answer.copyOffered);
        QVERIFY2(answer.text.startsWith(
                     "Livrix cannot check the colours of FERRARI.bmp against the car's palette: "
                     "the converter did not give the palette of the car file FERRARI.JAM: \"" +
                     Varnex() + "\" ended with exit status 1"),
                 qPrintable(answer.text));
        QVERIFY2(answer.text.contains("FERRARI.JAM"), qPrintable(answer.text));
        // As it is: the converter runs and succeeds, replacing the damaged car file.
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(run.place.File("FERRARI.JAM")) != "damaged", 20000);
        QVERIFY(WaitForStartedPrograms());
        QVERIFY(run.boxes.isEmpty());
        QCOMPARE(TemporaryFilesLeft(run), QStringList());
    }

    // A file of the user's under the copy's name is never touched: no copy is offered, and the box
    // says why.
    void copyNameTakenByTheUser()
    {
        LivrixRun run(Settings, {{"FERRARI.bmp", TrueColour(24, CarColourAt)}, {"LX_COPY.BMP", "mine"}});
        MakeCarFile(run, "FERRARI.JAM", EightBit(CarPalette(), EntryAt));
        PaletteBoxAnswer answer;
        answer.choice = mrYes; // not offered: answered as Cancel would be
        run.answerModal = [&answer](TForm *form) { answer(form); };
        run.Start();
        ConverterPath = Varnex();
        SelectBitmap("FERRARI.bmp");
        FileCtrls->BitBtn1->Click();
        QTRY_COMPARE_WITH_TIMEOUT(answer.shown, 1, 20000);
        QVERIFY(WaitForStartedPrograms());
        QVERIFY(!answer.copyOffered);
        QVERIFY2(answer.text.contains("No copy can be converted: its name lx_copy.bmp is taken by \"" +
                                      run.place.File("LX_COPY.BMP") + "\""),
                 qPrintable(answer.text));
        QCOMPARE(ReadAll(run.place.File("LX_COPY.BMP")), QByteArray("mine"));
    }

    // The viewer's temporary bitmap and the car's palette bitmap are tracked apart: a palette check
    // while the viewer shows a car file does not keep the viewer from deleting its bitmap.
    void viewerKeepsItsTemporaryBitmap()
    {
        LivrixRun run(Settings, {{"FERRARI.bmp", EightBit(CarPalette(), EntryAt)}});
        MakeCarFile(run, "FERRARI.JAM", EightBit(CarPalette(), EntryAt));
        run.answerModal = [](TForm *) {}; // the converter's end closes the wait window
        run.Start();
        ConverterPath = Varnex();
        FileCtrls->FilterComboBox1->Pick(0);
        FileCtrls->FileListBox1->SelectIndex(FileCtrls->FileListBox1->Items().indexOf("FERRARI.JAM"));
        FileCtrls->BitBtn3->Click();
        QVERIFY(Form1->Visible());
        QVERIFY(QFileInfo::exists(run.place.File("lx_temp.bmp")));

        SelectBitmap("FERRARI.bmp");
        const ino_t before = InodeOf(run.place.File("FERRARI.JAM"));
        FileCtrls->BitBtn1->Click();
        QTRY_VERIFY_WITH_TIMEOUT(InodeOf(run.place.File("FERRARI.JAM")) != before, 20000);
        QVERIFY(WaitForStartedPrograms());

        Form1->Button1->Click();
        QVERIFY(!QFileInfo::exists(run.place.File("lx_temp.bmp")));
        QCOMPARE(TemporaryFilesLeft(run), QStringList());
        QVERIFY(run.boxes.isEmpty());
    }

    // Convert All: every car checked first, one box listing those that fail, and its choices: the
    // copies converted after the batch program has converted all bitmaps as they are; all as they
    // are; nothing.
    void convertAll_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("copies") << int(mrYes);
        QTest::newRow("as they are") << int(mrNo);
        QTest::newRow("cancel") << int(mrCancel);
    }
    void convertAll()
    {
        QFETCH(int, choice);
        const QByteArray failing = TrueColour(24, CarColourAt);
        const QByteArray passing = EightBit(CarPalette(), EntryAt);
        LivrixRun run(Settings, {{"FERRARI.bmp", failing}, {"LOTUS.BMP", passing}, {"SAUBER.bmp", passing}});
        MakeCarFile(run, "FERRARI.JAM", EightBit(CarPalette(), EntryAt));
        MakeCarFile(run, "LOTUS.JAM", EightBit(CarPalette(), EntryAt));
        PaletteBoxAnswer answer;
        answer.choice = choice;
        run.answerModal = [&answer](TForm *form) { answer(form); };
        run.Start();
        ConverterPath = Varnex();
        FileCtrls->FilterComboBox1->Pick(1);
        const ino_t before = InodeOf(run.place.File("FERRARI.JAM"));

        FileCtrls->BitBtn6->Click();

        QTRY_COMPARE_WITH_TIMEOUT(answer.shown, 1, 20000);
        QVERIFY(answer.copyOffered);
        QCOMPARE(answer.list.size(), 1);
        QVERIFY2(answer.list[0].startsWith("FERRARI.bmp: FERRARI.bmp is a 24-bit bitmap"),
                 qPrintable(answer.list[0]));
        if (choice == mrCancel) {
            QVERIFY(WaitForStartedPrograms());
            QTest::qWait(300);
            QVERIFY(!QFileInfo::exists(run.place.File("SAUBER.jam")));
            QCOMPARE(InodeOf(run.place.File("FERRARI.JAM")), before);
        } else {
            // The batch program names a new car file after its bitmap.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(run.place.File("SAUBER.jam")), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(
                TemporaryFilesLeft(run).isEmpty() && InodeOf(run.place.File("FERRARI.JAM")) != before, 20000);
            QVERIFY(WaitForStartedPrograms());
            QTest::qWait(300);
            QVERIFY(WaitForStartedPrograms());
            const QByteArray back = CarAsBitmap(run, "FERRARI.JAM");
            if (choice == mrYes) {
                QCOMPARE(PaletteOf(back), CarPalette());
                QCOMPARE(PixelsOf(back), PixelsOf(failing));
            } else {
                QVERIFY(PaletteOf(back) != CarPalette());
            }
        }
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.isEmpty() ? QString() : run.boxes[0].text));
        QCOMPARE(ReadAll(run.place.File("FERRARI.bmp")), failing);
        QCOMPARE(TemporaryFilesLeft(run), QStringList());
    }
};

QTEST_MAIN(PaletteGuardTest)
#include "tst_paletteguard.moc"

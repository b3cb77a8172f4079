// The stand-in converter varnex and the Convert-All batch programs, run as the user's programs are:
// as separate processes from the build's tools folder, with bare file names in a working directory.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <climits>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Inside the fixture a method of the same name hides this function, so it is called there as
// ::Varnex().
QString Varnex()
{
    return ToolsDir() + "/varnex";
}

// Bit by bit, independent of the table-driven one in the converter.
quint32 Crc32(const QByteArray &bytes)
{
    // The register starts at all ones and is inverted at the end, so leading zero bytes change the
    // result and empty input gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // char may be signed: without the cast a byte such as 0xFF would widen to 0xFFFFFFFF and
        // disturb the upper 24 bits of the register.
        crc ^= quint8(c);
        // Bits leave at the low end, which is why the polynomial is used in its mirrored form and
        // the shift goes right.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

// A JAM file by the layout of docs/jam-format.md; `fix` lets a case break one field and still carry
// a matching checksum, so that the reader must catch the field itself.
struct JamFields {
    // The defaults make a valid picture of two by two pixels: red and white above, white and red
    // below. A case that changes the size, kind or colour count must change palette and pixels to
    // match if the file is to stay valid.
    quint32 width = 2;
    quint32 height = 2;
    // 1 means one palette index a pixel; 2 means three bytes a pixel, blue first, with a colour
    // count of 0 and no palette.
    quint8 kind = 1;
    quint16 colours = 2;
    quint16 version = 1;
    quint8 reserved = 0;
    // Three bytes a colour, blue first, so 00 00 FF is red. The length is given because the data
    // contain zero bytes, at which a plain string literal would be cut.
    QByteArray palette = QByteArray("\x00\x00\xFF\xFF\xFF\xFF", 6); // red, white
    QByteArray pixels = QByteArray("\x00\x01\x01\x00", 4);
};

// Writes the fields as they stand and checks nothing, so a contradictory file can be built on
// purpose. The header takes 20 bytes; with the default 6 bytes of palette, 4 of pixels and 4 of
// checksum the file has 34.
QByteArray MakeJam(const JamFields &f)
{
    QByteArray bytes("LXJM");
    AppendLittleEndian16(bytes, f.version);
    bytes.append(char(f.kind)).append(char(f.reserved));
    AppendLittleEndian32(bytes, f.width);
    AppendLittleEndian32(bytes, f.height);
    AppendLittleEndian16(bytes, f.colours);
    AppendLittleEndian16(bytes, 0);
    bytes += f.palette + f.pixels;
    // The checksum covers every byte before it, signature included, so it must be computed last.
    AppendLittleEndian32(bytes, Crc32(bytes));
    return bytes;
}

// What a test bitmap looks like on disk.
struct BmpLayout {
    int bits = 24;
    int width = 7;
    int height = 5;
    bool topDown = false;
    int headerBytes = 40;    // 12, 40 or 124
    quint32 compression = 0; // 0 plain, 1 RLE8, 3 bit fields
    bool fewColours = false; // true colour, but only five distinct colours
    // 0 stands for the full palette: 2, 16 or 256 colours for 1, 4 or 8 bits.
    int storedColours = 0;   // a shorter palette than the pixel size allows, its length not stated
};

// 53 is odd, so index * 53 takes 256 different values modulo 256: no two indexes from 0 to 255
// share even their red value. A wrong index therefore shows up as a wrong colour.
QRgb PaletteColour(int index)
{
    return qRgb((index * 53 + 7) % 256, (index * 101) % 256, (index * 197 + 30) % 256);
}

// The x * y term gives each row its own step between neighbours: 3 in row 0, 4 in row 1, before
// the remainder is taken. Pixel (2, 1) gives 6 + 5 + 2 = 13 with 16 colours, and 1 with two.
int IndexAt(int x, int y, int colours)
{
    return (x * 3 + y * 5 + x * y) % colours;
}

// With `few` set, the diagonals cycle through palette colours 0 to 4. Otherwise neighbouring
// pixels differ, and the larger pictures here get well over 256 colours, which decides whether a
// bitmap comes back with 8 or 24 bits.
QRgb TrueColourAt(int x, int y, bool few)
{
    if (few)
        return PaletteColour((x + y) % 5);
    return qRgb((x * 37 + y) % 256, (y * 13 + x) % 256, (x * y + 11) % 256);
}

// 16-bit pixels 5-6-5: what the 8-bit value of each channel must be.
quint16 Pixel565(int x, int y)
{
    // Red takes the top five bits, green the middle six, blue the low five; each remainder keeps
    // its value inside its own field.
    return quint16((((x + y) % 32) << 11) | (((x * 3) % 64) << 5) | ((y * 7) % 32));
}
QRgb Colour565(quint16 p)
{
    // Adding max / 2 rounds to the nearest value instead of down: 3 of 31 is 24.68 and becomes 25,
    // where a plain shift by three bits would give 24. Both ends are exact, 0 to 0 and 31 to 255.
    auto scale = [](int v, int max) { return (v * 255 + max / 2) / max; };
    return qRgb(scale(p >> 11, 31), scale((p >> 5) & 63, 63), scale(p & 31, 31));
}

// Encodes one row either as a literal block or as pairs of count and value. In runs, 5 5 5 9
// becomes 03 05 01 09, followed by the end-of-line code 00 00. A literal row must not exceed 255
// pixels, because its length is a single byte.
QByteArray EncodeRle8Row(const QByteArray &indices, bool literal)
{
    QByteArray out;
    // After a zero byte the values 0, 1 and 2 are codes of their own, so a literal block cannot be
    // shorter than three pixels; shorter rows fall through to runs.
    if (literal && indices.size() >= 3) {
        out.append('\0').append(char(indices.size())).append(indices);
        // Literal blocks are filled up to an even number of bytes. A row of 21 pixels gets one
        // filler byte, which a reader must skip to stay in step.
        if (indices.size() % 2)
            out.append('\0');
    } else {
        for (int x = 0; x < indices.size();) {
            int run = 1;
            // The count is one byte, so a longer run is split after 255 pixels.
            while (x + run < indices.size() && run < 255 && indices[x + run] == indices[x])
                ++run;
            out.append(char(run)).append(indices[x]);
            x += run;
        }
    }
    out.append('\0').append('\0'); // end of line
    return out;
}

// Encodes a bitmap with our own writer, so each variant of the format is exactly what the case says,
// and draws in `expected` the picture that every correct reader must see. `odd` changes the headers
// after the pixels are encoded, for the cases of a header that does not fit its pixels.
using HeaderChange = std::function<void(BitmapHeaders &)>;
QByteArray MakeBmp(const BmpLayout &s, QImage *expected, const HeaderChange &odd = nullptr)
{
    *expected = QImage(s.width, s.height, QImage::Format_RGB32);
    const bool paletted = s.bits <= 8;
    // 0 for true colour, which leaves the palette below empty. An 8-bit layout has 256 colours, or
    // 16 if storedColours says so, and IndexAt then stays within those 16.
    const int colours = paletted ? (s.storedColours ? s.storedColours : 1 << s.bits) : 0;
    // Rows are filled up to a multiple of four bytes. Seven pixels of 24 bits need 21 bytes: (168
    // + 31) / 32 * 4 gives 24.
    const int stride = (s.width * s.bits + 31) / 32 * 4;

    QByteArray pixels;
    for (int line = 0; line < s.height; ++line) {
        const int y = s.topDown ? line : s.height - 1 - line;
        QByteArray row(stride, '\0');
        QByteArray indices;
        for (int x = 0; x < s.width; ++x) {
            if (paletted) {
                const int index = IndexAt(x, y, colours);
                expected->setPixel(x, y, PaletteColour(index));
                indices.append(char(index));
                const int perByte = 8 / s.bits;
                // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 is shifted by 4
                // and x = 1 by 0; with 8 bits the shift is always 0. OR is enough because the row
                // starts out zeroed.
                row[x / perByte] =
                    char(quint8(row[x / perByte]) | (index << (8 - s.bits * (x % perByte + 1))));
            } else if (s.bits == 16) {
                const quint16 p = Pixel565(x, y);
                expected->setPixel(x, y, Colour565(p));
                qToLittleEndian(p, row.data() + 2 * x);
            } else {
                const QRgb c = TrueColourAt(x, y, s.fewColours);
                expected->setPixel(x, y, c);
                // Three or four bytes a pixel; both store blue first.
                const int at = x * s.bits / 8;
                row[at] = char(qBlue(c));
                row[at + 1] = char(qGreen(c));
                row[at + 2] = char(qRed(c));
                if (s.bits == 32)
                    row[at + 3] = char((x * 41) & 0xFF); // alpha or filler: must not matter
            }
        }
        // The first row in the file goes out as a literal block and the others as runs, so a
        // single picture exercises both forms. For run-length output the packed row is dropped and
        // only the indexes count.
        pixels += s.compression == 1 ? EncodeRle8Row(indices, line == 0) : row;
    }
    if (s.compression == 1)
        pixels.append('\0').append('\1'); // end of picture

    // Fields not set here keep the defaults of BitmapHeaders; `odd` can reach those too, such as
    // the stated colour count or the pixel offset.
    BitmapHeaders headers;
    headers.width = s.width;
    headers.height = s.height;
    headers.topDown = s.topDown;
    headers.bits = s.bits;
    headers.headerBytes = s.headerBytes;
    headers.compression = s.compression;
    if (s.compression == 3) {
        // 16 bits: 5-6-5; 32 bits: the usual byte order, with an alpha mask in the newer headers.
        headers.masks = {s.bits == 16 ? 0xF800u : 0xFF0000u, s.bits == 16 ? 0x07E0u : 0xFF00u,
                         s.bits == 16 ? 0x001Fu : 0xFFu};
        // Only a header longer than 52 bytes has room for a fourth mask, so the 40-byte one gets
        // three and the 124-byte one four.
        if (s.headerBytes > 52)
            headers.masks.append(0xFF000000u);
    }
    QList<QRgb> palette;
    for (int i = 0; i < colours; ++i)
        palette.append(PaletteColour(i));
    // An empty std::function tests false, so a case without a header change skips this. It comes
    // before assembly so that the changed values reach the file while the pixels stay as encoded.
    if (odd)
        odd(headers);
    return AssembleBitmap(headers, palette, pixels);
}

// The bit count lies 14 bytes into the picture header, after the 14-byte file header, in headers
// of 40 bytes or more. Data too short to hold it give -1, so a comparison fails instead of reading
// past the end.
int BitmapBits(const QByteArray &bmp)
{
    return bmp.size() > 30 ? qFromLittleEndian<quint16>(bmp.constData() + 28) : -1;
}

// QImage counts pictures of different formats as unequal even when their colours agree, and an
// 8-bit bitmap loads in another format than the expected picture has.
QImage AsRgb32(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Lets a BmpLayout travel as a column of a data table, through addColumn and QFETCH.
Q_DECLARE_METATYPE(BmpLayout)

class TestVarnex : public QObject {
    Q_OBJECT

private:
    // Made anew by init() and dropped by cleanup(), which run around each data row, so no row sees
    // the files of another.
    std::unique_ptr<TestPlace> place_;
    QString work_; // the working directory of every run; holds nothing but what a case puts there

    QString Path(const QString &name) const { return work_ + "/" + name; }
    void Put(const QString &name, const QByteArray &bytes) const { place_->Write("work/" + name, bytes); }
    ToolRun Varnex(const QStringList &arguments) const { return RunTool(::Varnex(), arguments, work_); }
    // Hidden and System are needed here: System brings in FIFOs and links that point nowhere, and
    // Hidden would reveal a temporary file left under a dotted name. Only names are compared, so
    // cases check the contents themselves.
    QSet<QString> Entries(const QString &dir) const
    {
        const QStringList names =
            QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return QSet<QString>(names.begin(), names.end());
    }
    // A failure must say so on exactly one line, and leave the working directory as it was.
    void ExpectCleanFailure(const ToolRun &run, int exitCode, const QSet<QString> &before) const
    {
        // A failed check marks the case as failed but returns only from this helper; the calling
        // case runs on.
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith("varnex: "), qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.endsWith('\n'));
        QCOMPARE(Entries(work_), before);
    }

private slots:
    void init()
    {
        place_ = std::make_unique<TestPlace>();
        work_ = place_->File("work");
        QVERIFY(QDir().mkpath(work_));
    }
    void cleanup()
    {
        // A case may have taken write permission away; give it back so the folder can be removed.
        if (QFileInfo::exists(Path("READ ONLY")))
            QFile::setPermissions(Path("READ ONLY"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        place_.reset();
    }

    void roundTripGivesBackThePixels_data()
    {
        QTest::addColumn<BmpLayout>("layout");
        // What the JAM file should turn into: 8 bits if the picture fits a palette, else 24. So
        // 16-bit and 32-bit sources come back as 24, and the 24-bit source with five colours as 8.
        QTest::addColumn<int>("writtenBits");
        // Starts each row from a fresh layout and applies the given changes in turn, so they
        // combine, as `v5, masks` does, without leaking into the next row.
        auto row = [](const char *name, int bits, int width, int height, int writtenBits, auto &&...changes) {
            BmpLayout layout;
            layout.bits = bits;
            layout.width = width;
            layout.height = height;
            (changes(layout), ...);
            QTest::newRow(name) << layout << writtenBits;
        };
        auto topDown = [](BmpLayout &s) { s.topDown = true; };
        auto core = [](BmpLayout &s) { s.headerBytes = 12; };
        auto v5 = [](BmpLayout &s) { s.headerBytes = 124; };
        auto masks = [](BmpLayout &s) { s.compression = 3; };
        auto rle8 = [](BmpLayout &s) { s.compression = 1; };
        auto few = [](BmpLayout &s) { s.fewColours = true; };
        auto shortPalette = [](BmpLayout &s) { s.storedColours = 16; };
        // Odd widths make every row need padding.
        row("1-bit", 1, 13, 6, 8);
        row("4-bit", 4, 7, 5, 8);
        row("8-bit", 8, 33, 9, 8);
        row("8-bit, one pixel", 8, 1, 1, 8);
        row("8-bit, old core header", 8, 5, 4, 8, core);
        row("8-bit, 16 colours, count left out", 8, 9, 4, 8, shortPalette);
        // The width of 21 is odd, so the literal row also needs its filler byte.
        row("8-bit, run-length encoded", 8, 21, 6, 8, rle8);
        // 40 by 20 gives 800 pixels of different colours, too many for a palette; a small picture
        // here would come back with 8 bits and miss the expected 24.
        row("16-bit 5-6-5 masks", 16, 40, 20, 24, masks);
        row("24-bit", 24, 31, 17, 24);
        row("24-bit, top-down rows", 24, 31, 17, 24, topDown);
        row("24-bit, five colours", 24, 11, 7, 8, few);
        row("32-bit", 32, 30, 20, 24);
        row("32-bit, newest header with masks", 32, 30, 20, 24, v5, masks);
    }
    void roundTripGivesBackThePixels()
    {
        QFETCH(BmpLayout, layout);
        QFETCH(int, writtenBits);
        QImage expected;
        Put("source.bmp", MakeBmp(layout, &expected));

        // The three runs form a chain: each reads a file that an earlier one wrote, so a failure
        // here spoils the later checks.
        QCOMPARE(Varnex({"-bsource.bmp", "-jCAR.JAM"}).exitCode, 0);
        QCOMPARE(Varnex({"-jCAR.JAM", "-bback.bmp"}).exitCode, 0);
        const QByteArray back = ReadAll(Path("back.bmp"));
        QCOMPARE(BitmapBits(back), writtenBits);
        // Qt's own bitmap reader judges the result, so a mistake shared by the converter's reader
        // and writer cannot cancel itself out.
        QImage read;
        QVERIFY(read.loadFromData(back, "BMP"));
        QCOMPARE(AsRgb32(read), expected);

        // The bitmap written from a JAM file converts into that very JAM file again.
        QCOMPARE(Varnex({"-bback.bmp", "-jAGAIN.JAM"}).exitCode, 0);
        // Comparing bytes, not pixels, also requires the palette order and the kind to survive the
        // way through the bitmap.
        QCOMPARE(ReadAll(Path("AGAIN.JAM")), ReadAll(Path("CAR.JAM")));
    }

    // The converter writes exactly the documented layout, so other programs can rely on the document.
    void jamFileHasTheDocumentedLayout()
    {
        BmpLayout layout;
        layout.bits = 4;
        layout.width = 3;
        layout.height = 2;
        QImage expected;
        Put("small.bmp", MakeBmp(layout, &expected));
        QCOMPARE(Varnex({"-bsmall.bmp", "-jSMALL.JAM"}).exitCode, 0);

        JamFields f;
        f.width = 3;
        f.height = 2;
        f.colours = 16; // the bitmap's whole palette is kept
        f.palette.clear();
        // Blue first, three bytes a colour, with no fourth byte as in a bitmap's palette.
        for (int i = 0; i < 16; ++i)
            f.palette.append(char(qBlue(PaletteColour(i))))
                .append(char(qGreen(PaletteColour(i))))
                .append(char(qRed(PaletteColour(i))));
        f.pixels.clear();
        // One byte a pixel, top row first and without row padding, though the source packs two
        // pixels to a byte and pads its rows. The file comes to 20 + 48 + 6 + 4 = 78 bytes.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                f.pixels.append(char(IndexAt(x, y, 16)));
        QCOMPARE(ReadAll(Path("SMALL.JAM")), MakeJam(f));

        // Seventeen by sixteen pixels in 272 colours: true colour, blue-green-red, rows top-down.
        layout = BmpLayout();
        layout.width = 17;
        layout.height = 16;
        Put("many.bmp", MakeBmp(layout, &expected));
        QCOMPARE(Varnex({"-bmany.bmp", "-jMANY.JAM"}).exitCode, 0);
        // Back to the defaults, so that nothing of the paletted file remains in the true-colour
        // one.
        f = JamFields();
        f.width = 17;
        f.height = 16;
        f.kind = 2;
        f.colours = 0;
        f.palette.clear();
        f.pixels.clear();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 17; ++x) {
                // The expected picture already has its top row at y = 0, so it serves directly as
                // the model for the JAM rows.
                const QRgb c = expected.pixel(x, y);
                f.pixels.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            }
        QCOMPARE(ReadAll(Path("MANY.JAM")), MakeJam(f));
    }

    // A true-colour JAM file that uses few colours still gives the smaller 8-bit bitmap.
    void fewColoursInTrueColourGiveAnEightBitBitmap()
    {
        JamFields f;
        f.kind = 2;
        f.colours = 0;
        f.palette.clear();
        // Red and white above, white and red below: a picture flipped top to bottom would swap the
        // colours and fail the checks on single pixels.
        f.pixels = QByteArray("\x00\x00\xFF"
                              "\xFF\xFF\xFF"
                              "\xFF\xFF\xFF"
                              "\x00\x00\xFF",
                              12);
        Put("TRUE.JAM", MakeJam(f));
        QCOMPARE(Varnex({"-jTRUE.JAM", "-bTRUE.bmp"}).exitCode, 0);
        const QByteArray bmp = ReadAll(Path("TRUE.bmp"));
        QCOMPARE(BitmapBits(bmp), 8);
        QImage read;
        QVERIFY(read.loadFromData(bmp, "BMP"));
        QCOMPARE(read.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(read.pixel(1, 0), qRgb(255, 255, 255));
        QCOMPARE(read.pixel(0, 1), qRgb(255, 255, 255));
        QCOMPARE(read.pixel(1, 1), qRgb(255, 0, 0));
    }

    void existingDestinationNeedsY()
    {
        Put("MY CAR.JAM", MakeJam(JamFields()));
        Put("MY CAR.bmp", "OLD");
        QSet<QString> before = Entries(work_);
        // Refusing to overwrite is exit code 1, like trouble with a file; 2 is kept for wrong
        // switches.
        ExpectCleanFailure(Varnex({"-jMY CAR.JAM", "-bMY CAR.bmp"}), 1, before);
        QVERIFY(Varnex({"-jMY CAR.JAM", "-bMY CAR.bmp"}).err.contains("-y"));
        // The helper compares names only, so the old content needs its own check.
        QCOMPARE(ReadAll(Path("MY CAR.bmp")), QByteArray("OLD"));

        // Even a link that points nowhere holds the name.
        QVERIFY(QFile::link(Path("nowhere"), Path("LINK.bmp")));
        // Taken again because the link is now one of the entries.
        before = Entries(work_);
        ExpectCleanFailure(Varnex({"-jMY CAR.JAM", "-bLINK.bmp"}), 1, before);

        // With -y the link itself is replaced; nothing is written where it pointed.
        QCOMPARE(Varnex({"-jMY CAR.JAM", "-bLINK.bmp", "-y"}).exitCode, 0);
        QVERIFY(!QFileInfo(Path("LINK.bmp")).isSymLink());
        QVERIFY(!QFileInfo::exists(Path("nowhere")));

        const ToolRun replaced = Varnex({"-jMY CAR.JAM", "-bMY CAR.bmp", "-y"});
        QCOMPARE(replaced.exitCode, 0);
        QCOMPARE(replaced.err, QString());
        QImage read;
        QVERIFY(read.load(Path("MY CAR.bmp"), "BMP"));
        QCOMPARE(read.size(), QSize(2, 2));
        QCOMPARE(read.pixel(0, 0), qRgb(255, 0, 0));
        // The new file is an ordinary one (0666 less the umask), not a private temporary file.
        const mode_t mask = umask(0);
        // umask can be read only by setting it, so the old value goes back at once; the programs
        // started later inherit it. With 022 others may read the new file, with 077 they may not.
        umask(mask);
        QCOMPARE(bool(QFileInfo(Path("MY CAR.bmp")).permissions() & QFile::ReadOther), !(mask & S_IROTH));
    }

    // Each row names the switch for the source, its content and words the message must contain.
    // The words pin down which check refuses the file, so several rows also fix the order of the
    // checks.
    void badSourceLeavesTheDestinationAlone_data()
    {
        QTest::addColumn<QString>("sourceSwitch");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");

        const QByteArray jam = MakeJam(JamFields());
        auto jamWith = [](auto &&change) {
            JamFields f;
            change(f);
            return MakeJam(f);
        };
        QByteArray flipped = jam;
        // Skips 20 bytes of header, 6 of palette and one pixel. The index changes from 1 to 0,
        // still a valid colour, so nothing but the checksum can notice.
        flipped[20 + 6 + 1] = char(flipped[20 + 6 + 1] ^ 1); // a pixel
        QTest::newRow("JAM: empty file") << "-j" << QByteArray() << "not a JAM file";
        QTest::newRow("JAM: a bitmap under a JAM name")
            << "-j" << QByteArray("BM\0\0\0\0", 6) << "not a JAM file";
        QTest::newRow("JAM: cut in the header") << "-j" << jam.left(10) << "truncated";
        // Of the 34 bytes 28 remain: the header, the palette and two of the four pixels.
        QTest::newRow("JAM: cut in the pixels") << "-j" << jam.left(jam.size() - 6) << "truncated";
        QTest::newRow("JAM: no checksum") << "-j" << jam.left(jam.size() - 4) << "truncated";
        QTest::newRow("JAM: stray bytes") << "-j" << jam + "xx"
                                          << "stray bytes";
        QTest::newRow("JAM: one bit flipped") << "-j" << flipped << "checksum";
        QTest::newRow("JAM: version 2")
            << "-j" << jamWith([](JamFields &f) { f.version = 2; }) << "version 2";
        QTest::newRow("JAM: unknown kind") << "-j" << jamWith([](JamFields &f) { f.kind = 3; }) << "kind";
        QTest::newRow("JAM: reserved set")
            << "-j" << jamWith([](JamFields &f) { f.reserved = 1; }) << "reserved";
        QTest::newRow("JAM: 257 colours")
            << "-j" << jamWith([](JamFields &f) { f.colours = 257; }) << "palette";
        QTest::newRow("JAM: width 0") << "-j" << jamWith([](JamFields &f) { f.width = 0; }) << "no pixels";
        // The product is 10 000 000 000, beyond 32 bits, where it would wrap to 1 410 065 408. The
        // answer must also be "too large" rather than "truncated", so the size is judged before
        // the file's length.
        QTest::newRow("JAM: 100000 x 100000 in a small file")
            << "-j" << jamWith([](JamFields &f) { f.width = f.height = 100000; }) << "too large";
        // 268 435 456 pixels, twice the cap of 134 217 728, although neither side is extreme.
        QTest::newRow("JAM: 16384 x 16384, over the pixel cap")
            << "-j" << jamWith([](JamFields &f) { f.width = f.height = 16384; }) << "too large";
        // 67 108 864 pixels are within the cap, so here the missing data must be what is reported.
        QTest::newRow("JAM: 8192 x 8192 claimed, 4 pixels there")
            << "-j" << jamWith([](JamFields &f) { f.width = f.height = 8192; }) << "truncated";
        // The palette has two colours, so 1 is the highest valid index.
        QTest::newRow("JAM: pixel beyond the palette")
            << "-j" << jamWith([](JamFields &f) { f.pixels[3] = 2; }) << "palette";

        BmpLayout layout;
        QImage ignored;
        const QByteArray bmp = MakeBmp(layout, &ignored);
        // Captures `layout` by reference, so each call uses its state at that moment. The order of
        // the statements below matters: the first group gets 24-bit pixels, the later calls get
        // whatever layout has been set by then.
        auto bmpWith = [&layout, &ignored](const HeaderChange &odd) {
            return MakeBmp(layout, &ignored, odd);
        };
        const QByteArray widest = bmpWith([](BitmapHeaders &h) { h.width = INT_MAX; });
        // The one 32-bit value whose magnitude does not fit: negating it, as a reader does for a
        // top-down picture, would overflow.
        const QByteArray lowest = bmpWith([](BitmapHeaders &h) { h.height = INT_MIN; });
        const QByteArray negativeWidth = bmpWith([](BitmapHeaders &h) { h.width = -7; });
        const QByteArray sevenBits = bmpWith([](BitmapHeaders &h) { h.bits = 7; });
        const QByteArray jpeg = bmpWith([](BitmapHeaders &h) { h.compression = 4; });
        const QByteArray header64 = bmpWith([](BitmapHeaders &h) { h.headerBytes = 64; });
        const QByteArray farPixels = bmpWith([](BitmapHeaders &h) { h.pixelOffset = 1u << 30; });
        // From here the pixels are palette indexes. At 7 by 5 they reach 62 (18 + 20 + 24), within
        // a full palette but far beyond a stated two colours.
        layout.bits = 8;
        layout.compression = 1;
        const QByteArray rle = MakeBmp(layout, &ignored);
        // Back to plain rows, so that wrongIndex is refused for its pixels and not for a
        // run-length code.
        layout.compression = 0;
        // Two palette colours stated, but pixels use up to 255.
        const QByteArray wrongIndex = bmpWith([](BitmapHeaders &h) { h.statedColours = 2; });
        QTest::newRow("BMP: empty file") << "-b" << QByteArray() << "not a Windows bitmap";
        QTest::newRow("BMP: a JAM file under a bitmap name") << "-b" << jam << "not a Windows bitmap";
        // The 14-byte file header and 16 of the 40 bytes of picture header remain.
        QTest::newRow("BMP: cut in the header") << "-b" << bmp.left(30) << "truncated";
        QTest::newRow("BMP: cut in the pixels") << "-b" << bmp.left(bmp.size() - 10) << "truncated";
        QTest::newRow("BMP: width 2147483647") << "-b" << widest << "too large";
        QTest::newRow("BMP: height -2147483648") << "-b" << lowest << "too large";
        QTest::newRow("BMP: negative width") << "-b" << negativeWidth << "size";
        QTest::newRow("BMP: 7 bits a pixel") << "-b" << sevenBits << "7 bits";
        QTest::newRow("BMP: embedded JPEG") << "-b" << jpeg << "it holds a JPEG picture";
        // As printers' writers state them: 0 bits a pixel, which is not what the user needs to hear.
        const QByteArray png = bmpWith([](BitmapHeaders &h) {
            h.compression = 5;
            h.bits = 0;
        });
        QTest::newRow("BMP: embedded PNG, 0 bits") << "-b" << png << "it holds a PNG picture";
        QTest::newRow("BMP: header of 64 bytes") << "-b" << header64 << "header of 64 bytes";
        QTest::newRow("BMP: pixels beyond the end") << "-b" << farPixels << "offset";
        // The last row, y = 0, has seven different indexes, so it takes 14 bytes of runs, 2 for
        // its end and 2 for the end of the picture. Without the last 12 bytes only three of its
        // pixels remain.
        QTest::newRow("BMP: run-length code cut") << "-b" << rle.left(rle.size() - 12) << "truncated";
        QTest::newRow("BMP: pixel beyond the palette") << "-b" << wrongIndex << "palette";
    }
    void badSourceLeavesTheDestinationAlone()
    {
        QFETCH(QString, sourceSwitch);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString other = sourceSwitch == "-j" ? "-b" : "-j";
        // The names carry no extension: the switches alone tell the converter which format each
        // file has.
        Put("SOURCE", content);
        Put("DEST", "OLD");
        const QSet<QString> before = Entries(work_);
        // With -y the existing destination is no reason to refuse, so the failure must come from
        // the source.
        const ToolRun run = Varnex({sourceSwitch + "SOURCE", other + "DEST", "-y"});
        ExpectCleanFailure(run, 1, before);
        QVERIFY2(run.err.contains("SOURCE") && run.err.contains(message), qPrintable(run.err));
        QCOMPARE(ReadAll(Path("DEST")), QByteArray("OLD"));
    }

    // The converter keeps to the size rule of the viewer: long thin bitmaps that the viewer shows
    // convert to JAM files and back unchanged.
    void longSidesConvert_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // One side lies just over 16384 while the pixel count stays tiny: the rule limits the
        // product, not these sides.
        QTest::newRow("16385 x 1") << 16385 << 1;
        QTest::newRow("1 x 32767") << 1 << 32767;
        QTest::newRow("32767 x 1") << 32767 << 1;
    }
    void longSidesConvert()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        BmpLayout layout;
        layout.bits = 8;
        layout.width = width;
        layout.height = height;
        QImage expected;
        Put("long.bmp", MakeBmp(layout, &expected));
        const ToolRun toJam = Varnex({"-blong.bmp", "-jLONG.JAM"});
        // Uses QVERIFY2 so that a failure shows the converter's own message, not just an exit
        // code.
        QVERIFY2(toJam.exitCode == 0, qPrintable(toJam.err));
        const ToolRun back = Varnex({"-jLONG.JAM", "-bback.bmp"});
        QVERIFY2(back.exitCode == 0, qPrintable(back.err));
        QImage read;
        QVERIFY(read.loadFromData(ReadAll(Path("back.bmp")), "BMP"));
        QCOMPARE(AsRgb32(read), expected);
    }

    // Beyond the size rule, both kinds of source are refused in the words the viewer uses.
    void tooLargeHasTheViewersWords_data()
    {
        QTest::addColumn<QString>("sourceSwitch");
        QTest::addColumn<QByteArray>("content");
        JamFields jam;
        // 400 000 000 pixels are claimed with only four present, so the size must be refused
        // before the missing data are noticed.
        jam.width = jam.height = 20000;
        BmpLayout layout;
        QImage ignored;
        QByteArray bmp = MakeBmp(layout, &ignored);
        // Overwrites width and height in the finished file: they follow the 14-byte file header
        // and the header's own 4-byte length, at 18 and 22.
        qToLittleEndian(qint32(20000), bmp.data() + 18);
        qToLittleEndian(qint32(20000), bmp.data() + 22);
        QTest::newRow("JAM") << "-j" << MakeJam(jam);
        QTest::newRow("BMP") << "-b" << bmp;
    }
    void tooLargeHasTheViewersWords()
    {
        QFETCH(QString, sourceSwitch);
        QFETCH(QByteArray, content);
        Put("BIG", content);
        const ToolRun run =
            Varnex({sourceSwitch + "BIG", (sourceSwitch == "-j" ? "-b" : "-j") + QString("OUT")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(
            run.err,
            QString(
                "varnex: BIG: the picture is too large: 20000 x 20000 pixels; at most 134217728 pixels\n"));
    }

    void missingSource()
    {
        const ToolRun run = Varnex({"-jFERRARI.JAM", "-bFERRARI.bmp"});
        // Nothing was put into the working directory, so the empty set also proves that no
        // destination was created.
        ExpectCleanFailure(run, 1, {});
        QVERIFY2(run.err.contains("FERRARI.JAM") && run.err.contains("No such file"), qPrintable(run.err));
        QVERIFY(QDir().mkpath(Path("A DIR.JAM")));
        ExpectCleanFailure(Varnex({"-jA DIR.JAM", "-bFERRARI.bmp"}), 1, {"A DIR.JAM"});
        // A FIFO is no file to read: refused at once, without waiting for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(Path("PIPE.JAM")).constData(), 0644), 0);
        ExpectCleanFailure(Varnex({"-jPIPE.JAM", "-bFERRARI.bmp"}), 1, {"A DIR.JAM", "PIPE.JAM"});
    }

    void wrongSwitches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("source only") << QStringList{"-jCAR.JAM"};
        QTest::newRow("two JAM files") << QStringList{"-jCAR.JAM", "-jOUT.JAM"};
        QTest::newRow("two bitmaps") << QStringList{"-bCAR.JAM", "-bOUT.bmp"};
        QTest::newRow("unknown letter") << QStringList{"-xCAR.JAM", "-bOUT.bmp"};
        QTest::newRow("no minus sign") << QStringList{"jCAR.JAM", "-bOUT.bmp"};
        QTest::newRow("blank after the letter") << QStringList{"-j", "CAR.JAM", "-bOUT.bmp"};
        QTest::newRow("empty destination name") << QStringList{"-jCAR.JAM", "-b"};
        QTest::newRow("overwrite switch first") << QStringList{"-y", "-jCAR.JAM", "-bOUT.bmp"};
        QTest::newRow("unknown third switch") << QStringList{"-jCAR.JAM", "-bOUT.bmp", "-z"};
        QTest::newRow("four arguments") << QStringList{"-jCAR.JAM", "-bOUT.bmp", "-y", "-y"};
    }
    void wrongSwitches()
    {
        QFETCH(QStringList, arguments);
        Put("CAR.JAM", MakeJam(JamFields()));
        const ToolRun run = Varnex(arguments);
        // Exit code 2 sets wrong switches apart from trouble with files. CAR.JAM exists and is
        // valid, so the switches are the only thing to object to.
        ExpectCleanFailure(run, 2, {"CAR.JAM"});
        QVERIFY2(run.err.contains("usage: "), qPrintable(run.err));
    }

    void unwritableDestinationKeepsWhatWasThere_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("missing folder") << "NO FOLDER/OUT.bmp";
        QTest::newRow("folder is a file") << "A FILE/OUT.bmp";
        QTest::newRow("a directory of that name") << "A DIR";
        QTest::newRow("name ending in a slash") << "A DIR/";
        QTest::newRow("read-only folder") << "READ ONLY/OUT.bmp";
    }
    void unwritableDestinationKeepsWhatWasThere()
    {
        QFETCH(QString, destination);
        // Everything is set up for each row, so the checks at the end can look at the other
        // entries whichever destination is used.
        Put("CAR.JAM", MakeJam(JamFields()));
        Put("A FILE", "OLD");
        Put("A DIR/inside", "OLD");
        Put("READ ONLY/OUT.bmp", "OLD");
        if (destination.startsWith("READ ONLY")) {
            // Root is not bound by permission bits, so the write would succeed and the row would
            // fail for no fault of the converter.
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            // Comes after the files are written, which needs the write permission. Read and search
            // stay, so the contents can still be checked; cleanup() gives the permission back.
            QVERIFY(QFile::setPermissions(Path("READ ONLY"), QFile::ReadOwner | QFile::ExeOwner));
        }
        const QSet<QString> before = Entries(work_);
        const ToolRun run = Varnex({"-jCAR.JAM", "-b" + destination, "-y"});
        ExpectCleanFailure(run, 1, before);
        QCOMPARE(ReadAll(Path("A FILE")), QByteArray("OLD"));
        // The helper lists only the top level, so leftovers inside the subfolders must be looked
        // for separately.
        QCOMPARE(Entries(Path("A DIR")), QSet<QString>{"inside"});
        QCOMPARE(Entries(Path("READ ONLY")), QSet<QString>{"OUT.bmp"});
        QCOMPARE(ReadAll(Path("READ ONLY/OUT.bmp")), QByteArray("OLD"));
    }

    // Livrix passes the car directory and the converter's directory, both ending in "/"; only the
    // fourteen car names count, in any letter case, and a car's existing file of the other type is
    // replaced rather than joined by a second spelling.
    void batchProgramsConvertExactlyTheCarFiles()
    {
        // The blank in the folder name shows that the batch programs pass paths on as one
        // argument.
        const QString cars = place_->File("car dir");
        JamFields red;
        JamFields blue = red;
        // Blue and black instead of red and white, so a mix-up between two cars would show in the
        // pixels.
        blue.palette = QByteArray("\xFF\x00\x00\x00\x00\x00", 6);
        auto putCar = [&](const QString &name, const QByteArray &bytes) {
            place_->Write("car dir/" + name, bytes);
        };
        putCar("FERRARI.JAM", MakeJam(red));
        putCar("williams.jam", MakeJam(blue));
        putCar("Lotus.Jam", MakeJam(red));
        putCar("LOTUS.BMP", "OLD");
        putCar("NOTACAR.JAM", MakeJam(red));
        putCar("FERRARI COPY.JAM", MakeJam(red));
        putCar("readme.txt", "hello");
        // The name matches a car but belongs to a directory, which must be passed over without
        // counting as a failure.
        QVERIFY(QDir().mkpath(cars + "/TYRRELL.JAM"));

        const ToolRun toBitmaps =
            RunTool(ToolsDir() + "/lx_jb.com", {cars + "/", ToolsDir() + "/"}, place_->Path());
        QCOMPARE(toBitmaps.exitCode, 0);
        // Only two names are new. Lotus.Jam goes into the existing LOTUS.BMP, so no Lotus.bmp may
        // appear next to it.
        const QSet<QString> converted{"FERRARI.JAM", "williams.jam",     "Lotus.Jam",  "LOTUS.BMP",
                                      "NOTACAR.JAM", "FERRARI COPY.JAM", "readme.txt", "TYRRELL.JAM",
                                      "FERRARI.bmp", "williams.bmp"};
        QCOMPARE(Entries(cars), converted);
        // LOTUS.BMP held "OLD", which is no bitmap, so loading it proves that it was replaced.
        for (const char *name : {"FERRARI.bmp", "williams.bmp", "LOTUS.BMP"}) {
            QImage read;
            QVERIFY2(read.load(cars + "/" + name, "BMP"), name);
            QVERIFY2(toBitmaps.out.contains(" -> " + QString(name)), qPrintable(toBitmaps.out));
        }
        QCOMPARE(QImage(cars + "/williams.bmp").pixel(0, 0), qRgb(0, 0, 255));

        // Back again, with an empty converter's directory: the batch program's own folder.
        const QByteArray ferrari = ReadAll(cars + "/FERRARI.JAM");
        // With the original gone the program must choose a name itself, and a new file gets the
        // extension in small letters. The other two cars still have their JAM files, which keep
        // their spelling.
        QFile::remove(cars + "/FERRARI.JAM");
        const ToolRun toJam = RunTool(ToolsDir() + "/lx_bj.com", {cars + "/", ""}, place_->Path());
        QCOMPARE(toJam.exitCode, 0);
        QCOMPARE(Entries(cars), (converted - QSet<QString>{"FERRARI.JAM"}) + QSet<QString>{"FERRARI.jam"});
        // The bitmap came from these very bytes, so the way back must reproduce them exactly.
        QCOMPARE(ReadAll(cars + "/FERRARI.jam"), ferrari);
        QCOMPARE(ReadAll(cars + "/williams.jam"), MakeJam(blue));
        QCOMPARE(ReadAll(cars + "/Lotus.Jam"), MakeJam(red));
        QCOMPARE(ReadAll(cars + "/NOTACAR.JAM"), MakeJam(red));
    }

    void batchProgramsReportFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("good");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("converted");
        QTest::newRow("JAM to bitmap") << "lx_jb.com"
                                       << "MINARDI.JAM"
                                       << "SAUBER.JAM"
                                       << "MINARDI.bmp";
        QTest::newRow("bitmap to JAM") << "lx_bj.com"
                                       << "MINARDI.BMP"
                                       << "SAUBER.BMP"
                                       << "MINARDI.jam";
    }
    void batchProgramsReportFailures()
    {
        QFETCH(QString, program);
        QFETCH(QString, good);
        QFETCH(QString, bad);
        QFETCH(QString, converted);
        QImage ignored;
        place_->Write("cars/" + good,
                      good.endsWith("JAM") ? MakeJam(JamFields()) : MakeBmp(BmpLayout(), &ignored));
        // This has neither format's signature, so it fails in both directions.
        place_->Write("cars/" + bad, "garbage");
        const QString cars = place_->File("cars/");
        const ToolRun run = RunTool(ToolsDir() + "/" + program, {cars, ToolsDir() + "/"}, place_->Path());
        // One failed car sets the exit code, yet the good one must still be converted.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(QFile::exists(cars + converted));
        QVERIFY2(run.out.contains(bad) && run.out.contains("FAILED"), qPrintable(run.out));
        QVERIFY2(run.err.contains(bad), qPrintable(run.err));

        // Unusable directories stop the program before it converts anything.
        QVERIFY(
            RunTool(ToolsDir() + "/" + program, {place_->File("missing/"), ToolsDir() + "/"}, place_->Path())
                .exitCode != 0);
        // The car directory exists but holds no converter, so it cannot serve as the second
        // argument.
        QVERIFY(RunTool(ToolsDir() + "/" + program, {cars, place_->File("cars/")}, place_->Path()).exitCode !=
                0);
    }
};

// Runs with a QCoreApplication only: QImage needs no window system, so the tests work without a
// display.
QTEST_GUILESS_MAIN(TestVarnex)
#include "tst_varnex.moc"

// The bitmap codec's two readers: the 32-bit rows the window classes paint from must show, pixel for
// pixel, what the converter's picture holds (whose colours the converter's own suite checks), for every
// variant of the format; and both refuse the same files with the same message.
#include "BmpFile.h"
#include "PaletteFit.h"
#include "TestSupport.h"

#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using namespace imagefiles;

namespace {

// One variant of the format, as it lies on disk.
struct Variant {
    int bits = 24;
    int width = 7;
    int height = 5;
    bool topDown = false;
    int headerBytes = 40;    // 12, 40 or 124
    quint32 compression = 0; // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    int colours = 0;         // palette length; 0 for as many as the pixel size allows
    quint32 masks[3] = {0, 0, 0};
};

// Indices and colours that differ from pixel to pixel and from row to row.
int IndexAt(int x, int y, int colours)
{
    return (x * 3 + y * 5 + x * y) % colours;
}
quint8 ByteAt(int x, int y, int channel)
{
    return quint8(x * 37 + y * 91 + channel * 59 + x * y);
}

QByteArray Pixels(const Variant &v, int colours)
{
    const int stride = (v.width * v.bits + 31) / 32 * 4;
    QByteArray pixels;
    for (int line = 0; line < v.height; ++line) {
        const int y = v.topDown ? line : v.height - 1 - line;
        if (v.compression == 1 || v.compression == 2) {
            // One run of the row's first index, then the rest pixel by pixel; a jump leaves row 1 out.
            if (y == 1) {
                pixels.append("\0\2\0\1", 4);
                continue;
            }
            const int perByte = v.compression == 2 ? 2 : 1;
            for (int x = 0; x < v.width; x += perByte) {
                const int first = IndexAt(x, y, colours), second = IndexAt(x + 1, y, colours);
                pixels.append(char(perByte));
                pixels.append(char(perByte == 2 ? (first << 4) | second : first));
            }
            pixels.append("\0\0", 2);
            continue;
        }
        QByteArray row(stride, '\0');
        for (int x = 0; x < v.width; ++x) {
            if (v.bits <= 8) {
                const int perByte = 8 / v.bits;
                row[x / perByte] = char(quint8(row[x / perByte]) |
                                        (IndexAt(x, y, colours) << (8 - v.bits * (x % perByte + 1))));
            } else {
                for (int b = 0; b < v.bits / 8; ++b)
                    row[x * v.bits / 8 + b] = char(ByteAt(x, y, b));
            }
        }
        pixels += row;
    }
    if (v.compression == 1 || v.compression == 2)
        pixels.append("\0\1", 2);
    return pixels;
}

// `odd` changes the headers after the pixels are encoded, for a header that does not fit its pixels.
QByteArray Encode(const Variant &v, const std::function<void(BitmapHeaders &)> &odd = nullptr)
{
    const int colours = v.bits > 8 ? 0 : v.colours ? v.colours : 1 << v.bits;
    const QByteArray pixels = Pixels(v, colours);
    BitmapHeaders headers;
    headers.width = v.width;
    headers.height = v.height;
    headers.topDown = v.topDown;
    headers.bits = v.bits;
    headers.headerBytes = v.headerBytes;
    headers.compression = v.compression;
    headers.statedColours = quint32(v.colours);
    if (v.compression == 3)
        headers.masks = {v.masks[0], v.masks[1], v.masks[2]};
    QList<QRgb> palette;
    for (int i = 0; i < colours; ++i)
        palette.append(qRgb(i * 197 + 30, i * 101, i * 53 + 7));
    if (odd)
        odd(headers);
    return AssembleBitmap(headers, palette, pixels);
}

ByteView View(const QByteArray &bytes)
{
    return ByteView{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
}

quint32 ColourAt(const Picture &picture, uint32_t x, uint32_t y)
{
    const uint8_t *row = picture.Row(y);
    const Colour c =
        picture.IsPaletted() ? picture.palette[row[x]] : Colour{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    return 0xFF000000u | (quint32(c.red) << 16) | (quint32(c.green) << 8) | c.blue;
}

struct Rows {
    std::vector<uint32_t> pixels;
    ptrdiff_t stride = 0;
    std::string error;
};

// Decodes into rows two pixels wider than the picture, marked, so that a stray write shows.
Rows DecodeRows(const QByteArray &bytes)
{
    Rows rows;
    try {
        const BmpLayout layout = ReadBmpLayout(View(bytes), "car.bmp", CheckDimensions);
        rows.stride = ptrdiff_t(layout.width) + 2;
        rows.pixels.assign(size_t(rows.stride) * layout.height, 0x5A5A5A5Au);
        DecodeBmp(View(bytes), layout, "car.bmp", Rgb32Rows{rows.pixels.data(), rows.stride});
    } catch (const ImageFileError &error) {
        rows.error = error.what();
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Variant)

class CodecTest : public QObject {
    Q_OBJECT

private slots:
    // One size rule for both readers: at most 2^27 pixels in all, whatever the shape. No side has a
    // limit of its own: the viewer's window tells for itself when a side is too long to show.
    void oneSizeRule_data()
    {
        QTest::addColumn<quint64>("width");
        QTest::addColumn<quint64>("height");
        QTest::addColumn<bool>("fits");
        const quint64 most = quint64(1) << 27;
        QTest::newRow("16385 x 1") << quint64(16385) << quint64(1) << true;
        QTest::newRow("1 x 32767") << quint64(1) << quint64(32767) << true;
        QTest::newRow("32767 x 1") << quint64(32767) << quint64(1) << true;
        QTest::newRow("2^27 x 1") << most << quint64(1) << true;
        QTest::newRow("1 x 2^27") << quint64(1) << most << true;
        QTest::newRow("8192 x 16384, every pixel allowed") << quint64(8192) << quint64(16384) << true;
        QTest::newRow("8193 x 16384, a column more") << quint64(8193) << quint64(16384) << false;
        QTest::newRow("2^27 + 1 x 1") << most + 1 << quint64(1) << false;
        QTest::newRow("20000 x 20000") << quint64(20000) << quint64(20000) << false;
        QTest::newRow("(2^32 - 1) x (2^32 - 1)") << quint64(0xFFFFFFFFu) << quint64(0xFFFFFFFFu) << false;
    }
    void oneSizeRule()
    {
        QFETCH(quint64, width);
        QFETCH(quint64, height);
        QFETCH(bool, fits);
        try {
            CheckDimensions(width, height);
            QVERIFY2(fits, "the size passed");
        } catch (const ImageFileError &error) {
            QVERIFY2(!fits, error.what());
            QCOMPARE(QString::fromStdString(error.what()),
                     QString("the picture is too large: %1 x %2 pixels; at most 134217728 pixels")
                         .arg(width)
                         .arg(height));
        }
    }

    // Long thin bitmaps that the viewer shows: both readers take them whole.
    void longSidesAreRead_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("16385 x 1") << 16385 << 1;
        QTest::newRow("1 x 32767") << 1 << 32767;
        QTest::newRow("32767 x 1") << 32767 << 1;
    }
    void longSidesAreRead()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        Variant v;
        v.bits = 8;
        v.width = width;
        v.height = height;
        const QByteArray bytes = Encode(v);
        const Rows rows = DecodeRows(bytes);
        QCOMPARE(QString::fromStdString(rows.error), QString());
        const Picture picture = ReadBmp(View(bytes), "car.bmp");
        QCOMPARE(int(picture.width), width);
        QCOMPARE(int(picture.height), height);
        const int lastX = width - 1, lastY = height - 1;
        QCOMPARE(rows.pixels[size_t(lastY * rows.stride + lastX)], ColourAt(picture, lastX, lastY));
    }

    // A pixel data offset before the end of the headers would have the pixels overlap them, one
    // inside a stated palette leaves it no room, and one at the end of the file leaves the pixels none.
    void pixelDataOffsetOutOfPlace_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        auto withOffset = [](const Variant &v, quint32 offset) {
            QByteArray bytes = Encode(v);
            qToLittleEndian(offset, bytes.data() + 10);
            return bytes;
        };
        auto inHeaders = [](quint32 offset, int headers) {
            return QString("car.bmp: damaged bitmap (pixel data offset %1 lies in the headers, which take %2 "
                           "bytes)")
                .arg(offset)
                .arg(headers);
        };
        const Variant plain; // 24 bits, 40-byte header: file and bitmap headers take 54 bytes
        for (const quint32 offset : {0u, 1u, 13u, 14u, 53u})
            QTest::addRow("24-bit, offset %u", offset) << withOffset(plain, offset) << inHeaders(offset, 54);
        Variant core = plain;
        core.headerBytes = 12;
        QTest::newRow("oldest header, offset 20") << withOffset(core, 20) << inHeaders(20, 26);
        Variant masked; // the three masks follow the 40-byte header and belong to the headers
        masked.bits = 16;
        masked.compression = 3;
        masked.masks[0] = 0xF800;
        masked.masks[1] = 0x07E0;
        masked.masks[2] = 0x001F;
        QTest::newRow("masks, offset 54") << withOffset(masked, 54) << inHeaders(54, 66);
        QTest::newRow("masks, offset 65") << withOffset(masked, 65) << inHeaders(65, 66);
        Variant paletted;
        paletted.bits = 8;
        paletted.colours = 256;
        const QString noRoom(
            "car.bmp: damaged bitmap (no room for a palette of 256 colours before the pixels)");
        QTest::newRow("256 colours stated, offset 54") << withOffset(paletted, 54) << noRoom;
        QTest::newRow("256 colours stated, offset 1077") << withOffset(paletted, 1077) << noRoom;
        const QByteArray whole = Encode(plain);
        QTest::addRow("offset %d, the file's size", int(whole.size()))
            << withOffset(plain, quint32(whole.size()))
            << QString("car.bmp: damaged bitmap (pixel data offset %1 outside the file)").arg(whole.size());
    }
    void pixelDataOffsetOutOfPlace()
    {
        bothReadersRefuseTheSame(); // the same columns: the bytes and the refusal of both readers
    }

    void bothReadersSeeTheSamePicture_data()
    {
        QTest::addColumn<Variant>("variant");
        auto row = [](const char *name, int bits, auto &&...changes) {
            Variant v;
            v.bits = bits;
            (changes(v), ...);
            QTest::newRow(name) << v;
        };
        auto odd = [](Variant &v) { v.width = 13; };
        auto one = [](Variant &v) { v.width = v.height = 1; };
        auto topDown = [](Variant &v) { v.topDown = true; };
        auto core = [](Variant &v) { v.headerBytes = 12; };
        auto v5 = [](Variant &v) { v.headerBytes = 124; };
        auto rle8 = [](Variant &v) { v.compression = 1; };
        auto rle4 = [](Variant &v) { v.compression = 2; };
        auto shortPalette = [](Variant &v) { v.colours = 5; };
        auto masks = [](quint32 r, quint32 g, quint32 b) {
            return [r, g, b](Variant &v) {
                v.compression = 3;
                v.masks[0] = r;
                v.masks[1] = g;
                v.masks[2] = b;
            };
        };
        row("1 bit", 1, odd);
        row("4 bits", 4, odd);
        row("8 bits", 8, odd);
        row("8 bits, short palette", 8, shortPalette);
        row("8 bits, core header", 8, core);
        row("8 bits, top-down", 8, topDown);
        row("RLE8 with a jump", 8, rle8);
        row("RLE4 with a jump", 4, rle4, odd);
        row("16 bits 5-5-5", 16, odd);
        row("16 bits 5-6-5", 16, masks(0xF800, 0x07E0, 0x001F));
        row("16 bits 4-4-4 in a version 5 header", 16, v5, masks(0x0F00, 0x00F0, 0x000F));
        row("24 bits", 24, odd);
        row("24 bits, one pixel", 24, one);
        row("24 bits, top-down", 24, topDown);
        row("24 bits, core header", 24, core);
        row("32 bits, fourth byte dropped", 32, odd);
        row("32 bits, usual masks", 32, v5, masks(0xFF0000, 0xFF00, 0xFF));
        row("32 bits, 10-10-10", 32, masks(0x3FF00000, 0x000FFC00, 0x000003FF));
    }
    void bothReadersSeeTheSamePicture()
    {
        QFETCH(Variant, variant);
        const QByteArray bytes = Encode(variant);
        const Picture picture = ReadBmp(View(bytes), "car.bmp");
        const Rows rows = DecodeRows(bytes);
        QCOMPARE(rows.error, std::string());
        for (uint32_t y = 0; y < picture.height; ++y) {
            const uint32_t *row = rows.pixels.data() + y * rows.stride;
            for (uint32_t x = 0; x < picture.width; ++x)
                QCOMPARE(row[x], ColourAt(picture, x, y));
            QCOMPARE(row[picture.width], 0x5A5A5A5Au);
        }
    }

    void runLengthLeavesUnreachedPixelsInTheFirstColour()
    {
        Variant v;
        v.bits = 8;
        v.compression = 1;
        const Rows rows = DecodeRows(Encode(v));
        const quint32 firstColour = 0xFF1E0007u; // palette entry 0: blue 7, green 0, red 30
        for (int x = 0; x < v.width; ++x)
            QCOMPARE(rows.pixels[size_t(rows.stride + x)], firstColour); // row 1, jumped over
    }

    // Faults the pixels show, and faults the headers show, give one message from either reader.
    void bothReadersRefuseTheSame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        Variant plain;
        const QByteArray bmp = Encode(plain);
        Variant runs;
        runs.bits = 8;
        runs.compression = 1;
        const QByteArray rle = Encode(runs);
        // Indices up to 4 in the pixels, and a header that states only two colours.
        Variant few;
        few.bits = 8;
        few.colours = 5;
        const QByteArray beyond = Encode(few, [](BitmapHeaders &h) { h.statedColours = 2; });
        QTest::newRow("cut in the pixels") << bmp.left(bmp.size() - 1) << "car.bmp: truncated bitmap";
        QTest::newRow("run-length code cut") << rle.left(rle.size() - 5) << "car.bmp: truncated bitmap";
        QTest::newRow("pixel beyond the palette")
            << beyond << "car.bmp: damaged bitmap (a pixel uses colour 4 of a palette of only 2 colours)";
        Variant gaps;
        gaps.bits = 16;
        gaps.compression = 3;
        gaps.masks[0] = 0xF00F;
        QTest::newRow("mask with gaps")
            << Encode(gaps) << "car.bmp: unsupported bitmap (colour mask with gaps)";
    }
    void bothReadersRefuseTheSame()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(QString::fromStdString(DecodeRows(bytes).error), message);
        try {
            ReadBmp(View(bytes), "car.bmp");
            QFAIL("the converter's reader took the file");
        } catch (const ImageFileError &error) {
            QCOMPARE(QString::fromStdString(error.what()), message);
        }
    }

    // The caller decides the size limit; a refusal comes before any other check of the file.
    void sizeCheckSeesTheSizeFirst()
    {
        // The headers of a 20000 x 20000 bitmap, and no pixels.
        BitmapHeaders big;
        big.width = big.height = 20000;
        const QByteArray header = AssembleBitmap(big, {}, {});
        uint32_t seenWidth = 0, seenHeight = 0;
        try {
            ReadBmpLayout(View(header), "big.bmp", [&](uint32_t width, uint32_t height) {
                seenWidth = width;
                seenHeight = height;
                throw ImageFileError("too large for this caller");
            });
            QFAIL("the size check did not run");
        } catch (const ImageFileError &error) {
            QCOMPARE(QString::fromStdString(error.what()), QString("big.bmp: too large for this caller"));
        }
        QCOMPARE(seenWidth, 20000u);
        QCOMPARE(seenHeight, 20000u);
    }

    // The nearest search starts at the entries of the same lightness and stops early: it must find
    // what a search of every entry finds, the first of equally near entries included.
    void nearestSearchMatchesAFullSearch()
    {
        std::vector<Colour> palette;
        uint32_t noise = 7;
        auto next = [&noise] { return noise = noise * 1664525u + 1013904223u; };
        for (int i = 0; i < 256; ++i) {
            const uint32_t n = next();
            palette.push_back(Colour{uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
        }
        palette[40] = palette[200]; // a colour twice: the first entry is the one given
        palette[41] = Colour{10, 10, 10};
        palette[42] = Colour{10, 10, 10};
        const PaletteFitter fitter(palette);
        for (int i = 0; i < 20000; ++i) {
            const uint32_t n = next();
            const Colour colour{uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
            size_t best = 0;
            for (size_t k = 1; k < palette.size(); ++k)
                if (ColourDistance(colour, palette[k]) < ColourDistance(colour, palette[best]))
                    best = k;
            const auto [found, distance] = fitter.NearestIndex(colour);
            QCOMPARE(int(found), int(best));
            QVERIFY(qAbs(distance - ColourDistance(colour, palette[best])) < 1e-9);
        }
        QCOMPARE(fitter.ExactIndex(palette[200]), 40);
        QCOMPARE(int(fitter.NearestIndex(Colour{10, 10, 11}).first), 41);
    }

    // A picture of more colours than the colour cache's slots hold (131072, each once) is judged as
    // one of few: every pixel gets its own colour's entry or the nearest, and every colour counts once.
    void manyColoursFit()
    {
        std::vector<Colour> palette;
        for (int i = 0; i < 256; ++i)
            palette.push_back(Colour{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)});
        const PaletteFitter fitter(palette);
        BitmapHeaders headers;
        headers.width = 512;
        headers.height = 256;
        headers.bits = 24;
        auto colourAt = [](int x, int y) { return Colour{uint8_t(x), uint8_t(y), uint8_t(x >> 8)}; };
        QByteArray pixels;
        for (int line = 0; line < headers.height; ++line)
            for (int x = 0; x < headers.width; ++x) {
                const Colour c = colourAt(x, headers.height - 1 - line);
                pixels.append(char(c.blue)).append(char(c.green)).append(char(c.red));
            }
        const FittedBitmap fitted = fitter.Fit(View(AssembleBitmap(headers, {}, pixels)), "many.bmp");
        uint64_t exact = 0;
        for (int y = 0; y < headers.height; ++y)
            for (int x = 0; x < headers.width; ++x) {
                const Colour c = colourAt(x, y);
                const int own = fitter.ExactIndex(c);
                exact += own >= 0 ? 1 : 0;
                const int expected = own >= 0 ? own : fitter.NearestIndex(c).first;
                QCOMPARE(int(fitted.copy.Row(uint32_t(y))[x]), expected);
            }
        QCOMPARE(fitted.fit.changedPixels, uint64_t(512 * 256) - exact);
        QCOMPARE(uint64_t(fitted.fit.changedColours), uint64_t(512 * 256) - exact);
    }

    // An 8-bit bitmap against the car's palette: entries that hold the car's colour keep their
    // index, an entry of another car colour takes that colour's entry, an entry of a colour the car
    // lacks takes the nearest; unused entries do not count; an index beyond the palette is damage.
    void eightBitFit()
    {
        const std::vector<Colour> car = {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
        BitmapHeaders headers;
        headers.width = 4;
        headers.height = 2;
        headers.bits = 8;
        // Entry 0 the car's, 1 the car's entry 3 colour, 2 a dark red the car lacks, 3 unused and odd.
        const QList<QRgb> own = {qRgb(0, 0, 0), qRgb(0, 0, 255), qRgb(200, 0, 10), qRgb(1, 2, 3)};
        const QByteArray pixels("\x00\x01\x02\x02\x00\x00\x01\x02", 8);
        const PaletteFitter fitter(car);
        const FittedBitmap fitted = fitter.Fit(View(AssembleBitmap(headers, own, pixels)), "own.bmp");
        QCOMPARE(int(fitted.fit.misfit), int(PaletteMisfit::ColoursMissing));
        QCOMPARE(fitted.fit.differingEntries, 2u);
        QCOMPARE(fitted.fit.changedPixels, uint64_t(3));
        QCOMPARE(fitted.fit.changedColours, 1u);
        QVERIFY(qAbs(fitted.fit.largestChange - ColourDistance({10, 0, 200}, {0, 0, 255})) < 1e-9);
        QCOMPARE(fitted.copy.palette.size(), car.size());
        const std::vector<uint8_t> expected = {0, 0, 3, 1, 0, 3, 1, 1}; // top row first
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                QCOMPARE(int(fitted.copy.Row(y)[x]), int(expected[y * 4 + x]));

        const QByteArray beyond("\x00\x05\x00\x00\x00\x00\x00\x00", 8);
        try {
            fitter.Fit(View(AssembleBitmap(headers, own, beyond)), "own.bmp");
            QFAIL("an index beyond the palette was taken");
        } catch (const ImageFileError &error) {
            QVERIFY2(QString(error.what()).startsWith("own.bmp: damaged bitmap"), error.what());
        }
    }
};

QTEST_APPLESS_MAIN(CodecTest)
#include "tst_codec.moc"

// Any bytes as a bitmap file, through both of the codec's readers: the converter's picture and the
// 32-bit rows that the window classes paint from. Both must accept and refuse the same files with the
// same message and, where they accept, give the same colours; what the converter would write must read
// back as the same picture. A broken rule aborts, so that libFuzzer keeps the input.
#include "BmpFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace imagefiles;

namespace {

void Require(bool holds, const char *rule)
{
    if (!holds) {
        std::fprintf(stderr, "bitmap codec rule broken: %s\n", rule);
        std::abort();
    }
}

const std::string Name = "fuzz.bmp";

// Pictures above this are left alone, so that one input costs milliseconds, not a second.
class BeyondTheRun : public std::exception {};

void CheckRunSize(uint32_t width, uint32_t height)
{
    CheckDimensions(width, height);
    if (uint64_t(width) * height > (uint64_t(1) << 20))
        throw BeyondTheRun();
}

uint32_t ColourAt(const Picture &picture, uint32_t x, uint32_t y)
{
    const uint8_t *row = picture.Row(y);
    const Colour colour =
        picture.IsPaletted() ? picture.palette[row[x]] : Colour{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    return 0xFF000000u | (uint32_t(colour.red) << 16) | (uint32_t(colour.green) << 8) | colour.blue;
}

class MemorySink : public ByteSink {
public:
    void Write(const void *data, size_t size) override
    {
        const auto *bytes = static_cast<const uint8_t *>(data);
        written.insert(written.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> written;
};

bool SameColours(const Picture &a, const Picture &b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            if (ColourAt(a, x, y) != ColourAt(b, x, y))
                return false;
    return true;
}

// The converter's way: fewer than 257 colours become a palette, then the bitmap is written.
void CheckWrittenReadsBack(Picture picture)
{
    const bool wasPaletted = picture.IsPaletted();
    Picture original = std::move(picture);
    Picture reduced = MakePicture(original.width, original.height, original.palette.size());
    reduced.palette = original.palette;
    for (uint32_t y = 0; y < original.height; ++y)
        std::copy(original.Row(y), original.Row(y) + original.RowBytes(), reduced.StoredRow(y));
    PaletteIfFewColours(reduced);
    Require(!wasPaletted || reduced.IsPaletted(), "a paletted picture stays paletted");
    Require(SameColours(original, reduced), "the palette reduction keeps every colour");
    MemorySink sink;
    WriteBmp(reduced, sink);
    const Picture back = ReadBmp(ByteView{sink.written.data(), sink.written.size()}, Name);
    Require(SameColours(reduced, back), "a written bitmap reads back with the same colours");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ByteView bytes{data, size};
    std::string rowsError;
    std::vector<uint32_t> rows;
    BmpLayout layout;
    try {
        layout = ReadBmpLayout(bytes, Name, CheckRunSize);
        // Rows a little wider than the picture: a write past the end of a row shows in the margin.
        const ptrdiff_t stride = ptrdiff_t(layout.width) + 3;
        rows.assign(size_t(stride) * layout.height, 0x12345678u);
        DecodeBmp(bytes, layout, Name, Rgb32Rows{rows.data(), stride});
    } catch (const BeyondTheRun &) {
        return 0;
    } catch (const ImageFileError &error) {
        rowsError = error.what();
        Require(rowsError.rfind(Name + ": ", 0) == 0, "every message starts with the file's name");
    }

    std::string pictureError;
    Picture picture;
    try {
        picture = ReadBmp(bytes, Name);
    } catch (const ImageFileError &error) {
        pictureError = error.what();
    }
    Require(rowsError == pictureError, "both readers refuse the same files with the same message");
    if (!pictureError.empty())
        return 0;

    const ptrdiff_t stride = ptrdiff_t(layout.width) + 3;
    Require(picture.width == layout.width && picture.height == layout.height, "both readers see one size");
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint32_t *row = rows.data() + y * stride;
        for (uint32_t x = 0; x < picture.width; ++x)
            Require(row[x] == ColourAt(picture, x, y), "both readers give the same colours");
        for (ptrdiff_t x = picture.width; x < stride; ++x)
            Require(row[x] == 0x12345678u, "nothing is written beside a row");
    }
    CheckWrittenReadsBack(std::move(picture));
    return 0;
}

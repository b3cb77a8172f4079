#include "Picture.h"

#include <algorithm>
#include <array>

namespace imagefiles {

void CheckHasPixels(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        throw ImageFileError("the picture has no pixels (" + std::to_string(width) + " x " +
                             std::to_string(height) + ")");
}

bool WithinMaxPixels(uint64_t width, uint64_t height)
{
    // Divided rather than multiplied: a header may claim 2^32 - 1 pixels either way.
    return width == 0 || height <= kMaxPixels / width;
}

std::string TooLargeReason(uint64_t width, uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
           std::to_string(kMaxPixels) + " pixels";
}

void CheckDimensions(uint64_t width, uint64_t height)
{
    CheckHasPixels(width, height);
    if (!WithinMaxPixels(width, height))
        throw ImageFileError("the picture is too large: " + TooLargeReason(width, height));
}

Picture MakePicture(uint32_t width, uint32_t height, size_t paletteSize)
{
    CheckDimensions(width, height);
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.palette.resize(paletteSize);
    picture.storage.resize(picture.RowBytes() * height);
    picture.firstRow = picture.storage.data();
    picture.rowStride = ptrdiff_t(picture.RowBytes());
    return picture;
}

Picture BorrowRows(uint32_t width, uint32_t height, std::vector<Colour> palette, const uint8_t *firstRow,
                   ptrdiff_t rowStride)
{
    CheckDimensions(width, height);
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.palette = std::move(palette);
    picture.firstRow = firstRow;
    picture.rowStride = rowStride;
    return picture;
}

void CheckPaletteIndices(const Picture &picture)
{
    if (!picture.IsPaletted())
        return;
    uint8_t highest = 0;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *row = picture.Row(y);
        highest = std::max(highest, *std::max_element(row, row + picture.width));
    }
    CheckHighestIndex(highest, picture.palette.size());
}

void CheckHighestIndex(uint8_t highest, size_t paletteColours)
{
    if (highest >= paletteColours)
        throw ImageFileError("a pixel uses colour " + std::to_string(highest) + " of a palette of only " +
                             std::to_string(paletteColours) + " colours");
}

namespace {

// A small open-addressing set of up to 256 colours, each mapped to its palette index. 1024 slots keep
// it at most a quarter full, so a lookup takes one or two probes.
class ColourTable {
public:
    ColourTable() { keys_.fill(kEmpty); }

    // Returns the colour's index, adding it when new; -1 once a 257th colour turns up.
    int IndexOf(uint32_t key)
    {
        uint32_t slot = (key * 2654435761u) >> 22;
        while (keys_[slot] != kEmpty) {
            if (keys_[slot] == key)
                return indices_[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        if (count_ == kMaxPaletteColours)
            return -1;
        keys_[slot] = key;
        indices_[slot] = uint8_t(count_);
        inOrder_[size_t(count_)] = key;
        return count_++;
    }
    int ColourCount() const { return count_; }
    uint32_t KeyOf(int index) const { return inOrder_[size_t(index)]; }

private:
    static constexpr uint32_t kSlots = 1024;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // no 24-bit colour has this key
    std::array<uint32_t, kSlots> keys_;
    std::array<uint8_t, kSlots> indices_{};
    std::array<uint32_t, kMaxPaletteColours> inOrder_{};
    int count_ = 0;
};

uint32_t KeyAt(const uint8_t *pixel)
{
    return pixel[0] | (pixel[1] << 8) | (uint32_t(pixel[2]) << 16);
}

} // namespace

// Runs `visit(y, x, index)` over the picture's pixels, row by row, looking up each colour in the
// table (new colours are added). Stops and returns false at the 257th colour.
template <typename Visit> bool ForEachColourIndex(const Picture &picture, ColourTable &table, Visit &&visit)
{
    // Neighbouring pixels mostly share a colour; remembering the last one skips most lookups.
    uint32_t lastKey = 0xFFFFFFFFu;
    int lastIndex = 0;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *pixel = picture.Row(y);
        for (uint32_t x = 0; x < picture.width; ++x, pixel += 3) {
            const uint32_t key = KeyAt(pixel);
            if (key != lastKey) {
                lastIndex = table.IndexOf(key);
                if (lastIndex < 0)
                    return false;
                lastKey = key;
            }
            visit(y, x, uint8_t(lastIndex));
        }
    }
    return true;
}

void PaletteIfFewColours(Picture &picture)
{
    if (picture.IsPaletted())
        return;
    // A first pass only counts, so a picture of many colours, the common case, costs no new memory
    // and usually ends within its first rows.
    ColourTable counting;
    if (!ForEachColourIndex(picture, counting, [](uint32_t, uint32_t, uint8_t) {}))
        return;
    Picture paletted = MakePicture(picture.width, picture.height, size_t(counting.ColourCount()));
    ColourTable table;
    ForEachColourIndex(picture, table, [&paletted](uint32_t y, uint32_t x, uint8_t index) {
        paletted.StoredRow(y)[x] = index;
    });
    for (int i = 0; i < table.ColourCount(); ++i) {
        const uint32_t key = table.KeyOf(i);
        paletted.palette[size_t(i)] = Colour{uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16)};
    }
    picture = std::move(paletted);
}

} // namespace imagefiles

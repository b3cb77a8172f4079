#include "Picture.h"

#include <algorithm>
#include <array>

namespace imagefiles {

void CheckDimensions(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        throw ImageFileError("the picture has no pixels (" + std::to_string(width) + " x " +
                             std::to_string(height) + ")");
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        throw ImageFileError("the picture is too large (" + std::to_string(width) + " x " +
                             std::to_string(height) + "; at most " + std::to_string(kMaxSide) +
                             " pixels a side and " + std::to_string(kMaxPixels) + " pixels)");
}

Picture MakePicture(uint32_t width, uint32_t height, size_t paletteSize)
{
    CheckDimensions(width, height);
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.palette.resize(paletteSize);
    picture.pixels.resize(picture.RowBytes() * height);
    return picture;
}

void CheckPaletteIndices(const Picture &picture)
{
    if (!picture.IsPaletted())
        return;
    const uint8_t highest = *std::max_element(picture.pixels.begin(), picture.pixels.end());
    if (highest >= picture.palette.size())
        throw ImageFileError("a pixel uses colour " + std::to_string(highest) + " of a palette of only " +
                             std::to_string(picture.palette.size()) + " colours");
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
    int Count() const { return count_; }
    uint32_t KeyOf(int index) const { return inOrder_[size_t(index)]; }

private:
    static constexpr uint32_t kSlots = 1024;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // no 24-bit colour has this key
    std::array<uint32_t, kSlots> keys_;
    std::array<uint8_t, kSlots> indices_{};
    std::array<uint32_t, kMaxPaletteColours> inOrder_{};
    int count_ = 0;
};

uint32_t KeyAt(const uint8_t *pixel) { return pixel[0] | (pixel[1] << 8) | (uint32_t(pixel[2]) << 16); }

} // namespace

void PaletteIfFewColours(Picture &picture)
{
    if (picture.IsPaletted())
        return;
    const size_t count = size_t(picture.width) * picture.height;
    std::vector<uint8_t> indices(count);
    ColourTable table;
    // Neighbouring pixels mostly share a colour; remembering the last one skips most lookups.
    uint32_t lastKey = 0xFFFFFFFFu;
    int lastIndex = 0;
    const uint8_t *source = picture.pixels.data();
    for (size_t i = 0; i < count; ++i, source += 3) {
        const uint32_t key = KeyAt(source);
        if (key != lastKey) {
            lastIndex = table.IndexOf(key);
            if (lastIndex < 0)
                return; // more than 256 colours: stays true colour
            lastKey = key;
        }
        indices[i] = uint8_t(lastIndex);
    }
    std::vector<Colour> palette(size_t(table.Count()));
    for (int i = 0; i < table.Count(); ++i) {
        const uint32_t key = table.KeyOf(i);
        palette[size_t(i)] = Colour{uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16)};
    }
    picture.palette = std::move(palette);
    picture.pixels = std::move(indices);
}

} // namespace imagefiles

#pragma once
// The one in-memory form of a picture that the converter moves between its file types, and the
// limits and errors that every reader of picture files shares.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace imagefiles {

// Every failure of reading or writing a picture file. The message is one line meant for the user.
class ImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one size rule of every picture, viewed or converted: at most this many pixels in all, checked
// before anything is allocated. A car picture is a few hundred pixels wide; the rule keeps a hostile
// header from asking for gigabytes: 512 MiB at the viewer's four bytes a pixel, 384 MiB in the
// converter's true colour. No side has a limit of its own: the viewer's window tells for itself
// when a side is too long for its 16-bit sizes.
constexpr uint64_t kMaxPixels = uint64_t(1) << 27;
constexpr int kMaxPaletteColours = 256;

// One colour as stored in a palette: blue, green, red, like the bitmap's own palette entries.
struct Colour {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    bool operator==(const Colour &other) const
    {
        return blue == other.blue && green == other.green && red == other.red;
    }
};

// A paletted picture holds one palette index per pixel; a true-colour picture holds three bytes per
// pixel in the order blue, green, red, so that bitmap rows copy in and out without reordering.
//
// The rows either lie in `storage` (top to bottom, no padding) or are borrowed from the mapped source
// file, where a bitmap keeps them bottom-up and padded: `Row` hides which. Borrowing spares copying
// tens of megabytes that are only read once. A Picture can be moved but not copied, since its rows
// may point into its own storage.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Colour> palette; // empty for a true-colour picture
    const uint8_t *firstRow = nullptr;
    ptrdiff_t rowStride = 0; // from one row to the one below it; negative for bottom-up files
    std::vector<uint8_t> storage;

    Picture() = default;
    Picture(Picture &&) = default;
    Picture &operator=(Picture &&) = default;
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    bool IsPaletted() const { return !palette.empty(); }
    size_t BytesPerPixel() const { return IsPaletted() ? 1 : 3; }
    size_t RowBytes() const { return size_t(width) * BytesPerPixel(); }
    const uint8_t *Row(uint32_t y) const { return firstRow + ptrdiff_t(y) * rowStride; }
    // All rows, top to bottom, in one unpadded block starting at Row(0).
    bool IsOneBlock() const { return rowStride == ptrdiff_t(RowBytes()); }
    // Only for a picture whose rows lie in its own storage (made by MakePicture).
    uint8_t *StoredRow(uint32_t y) { return storage.data() + size_t(y) * RowBytes(); }
};

// Raises ImageFileError when width or height is 0.
void CheckHasPixels(uint64_t width, uint64_t height);

// Whether a picture of width x height keeps to the size rule (at most kMaxPixels).
bool WithinMaxPixels(uint64_t width, uint64_t height);
// Why it does not, as every reader words it: "W x H pixels; at most N pixels".
std::string TooLargeReason(uint64_t width, uint64_t height);

// Raises ImageFileError unless the picture has pixels and keeps to the size rule.
void CheckDimensions(uint64_t width, uint64_t height);

// Prepares a picture of the given size with its own zeroed rows, paletted when paletteSize > 0.
Picture MakePicture(uint32_t width, uint32_t height, size_t paletteSize);

// A picture whose rows are borrowed from memory that outlives it (a mapped file).
Picture BorrowRows(uint32_t width, uint32_t height, std::vector<Colour> palette, const uint8_t *firstRow,
                   ptrdiff_t rowStride);

// Raises ImageFileError when a pixel of a paletted picture names a colour beyond its palette.
void CheckPaletteIndices(const Picture &picture);
// The same for a picture decoded elsewhere, given the highest colour index its pixels use.
void CheckHighestIndex(uint8_t highest, size_t paletteColours);

// A true-colour picture that uses at most 256 colours becomes a paletted one with the same pixels
// (palette in order of first use); any other picture is left as it is.
void PaletteIfFewColours(Picture &picture);

} // namespace imagefiles

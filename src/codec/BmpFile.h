#pragma once
// Windows bitmaps: reading the common variants, either into the converter's picture or straight into
// a caller's 32-bit picture, and writing 8-bit paletted or 24-bit ones.

#include "Bytes.h"
#include "Picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imagefiles {

// Raised when the file ends before its pixels do: a copy cut short, or a file still being written.
class TruncatedBitmap : public ImageFileError {
public:
    using ImageFileError::ImageFileError;
};

// What the headers of a bitmap say, once the differences between the header versions are gone, and
// checked against the size of the file.
struct BmpLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue
    std::vector<Colour> palette;   // empty above 8 bits a pixel
    size_t pixelOffset = 0;
};

// Told the width and height (both at least 1) as soon as the headers give them, before anything
// depends on them; raises to refuse them. An ImageFileError it raises gets the file's name in front.
using SizeCheck = std::function<void(uint32_t width, uint32_t height)>;

// Reads and checks everything but the pixels: 1, 4 and 8 bits a pixel with a palette (uncompressed or
// run-length encoded), 16 and 32 bits with or without colour masks, and 24 bits; every header version;
// rows bottom-up or top-down. Refuses uncompressed pixels that the file does not hold completely
// (TruncatedBitmap). `name` appears in the messages of the errors it raises.
BmpLayout ReadBmpLayout(ByteView bytes, const std::string &name, const SizeCheck &checkSize);
// The same for a file of `fileBytes` bytes of which `headers` holds the beginning, up to the pixels
// at least: for a reader that takes the pixels row by row.
BmpLayout ReadBmpLayout(ByteView headers, uint64_t fileBytes, const std::string &name,
                        const SizeCheck &checkSize);
// The bytes of one stored row of pixels, padding included.
uint64_t BmpRowStride(const BmpLayout &layout);

// A caller's 32-bit picture: pixel (x, y), counted from the top left, is top[y * stride + x], stride
// counted in pixels, as the native number 0xFFrrggbb.
struct Rgb32Rows {
    uint32_t *top = nullptr;
    ptrdiff_t stride = 0;
};

// Decodes the pixels of a checked layout into `rows`, which hold width x height pixels; each row of
// the file is written straight to its place. An alpha channel is dropped. Raises ImageFileError for
// what only the pixels tell (a run-length code cut off, an index beyond the palette), with `rows`
// then partly written.
void DecodeBmp(ByteView bytes, const BmpLayout &layout, const std::string &name, Rgb32Rows rows);

// Decodes a whole bitmap file that keeps to the size rule (CheckDimensions) into the converter's picture;
// rows of 8 and 24 bits a pixel are borrowed from `bytes`.
Picture ReadBmp(ByteView bytes, const std::string &name);

// Writes an 8-bit bitmap with the picture's palette, or a 24-bit one for a true-colour picture.
void WriteBmp(const Picture &picture, ByteSink &out);

// The largest bitmap worth reading within the size rule (32 bits a pixel plus generous headers).
uint64_t MaxBmpFileBytes();

} // namespace imagefiles

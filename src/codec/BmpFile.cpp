#include "BmpFile.h"

#include "Bytes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace imagefiles {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;

// The header versions of Windows: core, info, info with masks (two sizes), version 4 and version 5.
bool IsKnownHeaderSize(uint32_t bytes)
{
    return bytes == kCoreHeaderBytes || bytes == kInfoHeaderBytes || bytes == 52 || bytes == 56 ||
           bytes == 108 || bytes == 124;
}

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6
};

// Where the palette lies and how it is stored: needed only while the headers are read.
struct PaletteSpot {
    size_t offset = 0;
    size_t entryBytes = 4;
    uint32_t colours = 0; // as the header states it; 0 for "as many as the pixel size allows"
};

// Raises the errors of one file, each naming the file and what is wrong with it.
class Problem {
public:
    explicit Problem(const std::string &name) : name_(name) {}
    [[noreturn]] void Damaged(const std::string &what) const
    {
        throw ImageFileError(name_ + ": damaged bitmap (" + what + ")");
    }
    [[noreturn]] void Unsupported(const std::string &what) const
    {
        throw ImageFileError(name_ + ": unsupported bitmap (" + what + ")");
    }
    [[noreturn]] void Truncated() const { throw TruncatedBitmap(name_ + ": truncated bitmap"); }
    [[noreturn]] void Rethrow(const ImageFileError &error) const
    {
        throw ImageFileError(name_ + ": " + error.what());
    }

private:
    const std::string &name_;
};

void ReadCoreHeader(const uint8_t *info, BmpLayout &layout, PaletteSpot &palette)
{
    layout.width = Get16(info + 4);
    layout.height = Get16(info + 6);
    layout.bitsPerPixel = Get16(info + 10);
    palette.entryBytes = 3;
    palette.offset = kFileHeaderBytes + kCoreHeaderBytes;
}

void ReadInfoHeader(ByteView bytes, uint32_t headerBytes, BmpLayout &layout, PaletteSpot &palette,
                    const Problem &problem)
{
    const uint8_t *info = bytes.data + kFileHeaderBytes;
    const int64_t width = GetSigned32(info + 4);
    const int64_t height = GetSigned32(info + 8);
    if (width <= 0 || height == 0)
        problem.Damaged("size " + std::to_string(width) + " x " + std::to_string(height));
    layout.topDown = height < 0;
    layout.width = uint32_t(width);
    layout.height = uint32_t(height < 0 ? -height : height);
    layout.bitsPerPixel = Get16(info + 14);
    layout.compression = Get32(info + 16);
    palette.colours = Get32(info + 32);

    size_t headersEnd = kFileHeaderBytes + headerBytes;
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        // The 40-byte header keeps its masks right behind itself; the newer ones hold them inside.
        if (headerBytes == kInfoHeaderBytes) {
            headersEnd += layout.compression == kAlphaBitFields ? 16 : 12;
            if (headersEnd > bytes.size)
                problem.Truncated();
        }
        for (size_t i = 0; i < 3; ++i)
            layout.masks[i] = Get32(info + kInfoHeaderBytes + 4 * i);
    }
    palette.offset = headersEnd;
}

void CheckFormat(const BmpLayout &layout, const Problem &problem)
{
    // A bitmap header around a JPEG or PNG picture (for printers) states 0 bits a pixel; what the
    // user needs to hear is what the file holds.
    if (layout.compression == kJpeg || layout.compression == kPng)
        problem.Unsupported(std::string("it holds a ") + (layout.compression == kJpeg ? "JPEG" : "PNG") +
                            " picture, not the pixels of a Windows bitmap; save it again as a plain bitmap");
    const uint16_t bits = layout.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        problem.Unsupported(std::to_string(bits) + " bits a pixel");
    const uint32_t method = layout.compression;
    const bool fits = method == kRgb || (method == kRle8 && bits == 8) || (method == kRle4 && bits == 4) ||
                      ((method == kBitFields || method == kAlphaBitFields) && (bits == 16 || bits == 32));
    if (!fits)
        problem.Unsupported("compression method " + std::to_string(method) + " with " + std::to_string(bits) +
                            " bits a pixel");
    if ((method == kRle8 || method == kRle4) && layout.topDown)
        problem.Damaged("run-length encoded rows cannot run top-down");
}

void CheckSize(const BmpLayout &layout, const SizeCheck &checkSize, const Problem &problem)
{
    try {
        CheckHasPixels(layout.width, layout.height);
        checkSize(layout.width, layout.height);
    } catch (const ImageFileError &error) {
        problem.Rethrow(error);
    }
}

// Takes the palette; colours beyond what the pixel size can address are ignored. Without a stated
// number of colours the palette is as long as the pixel size allows, or as fits before the pixels
// (some writers leave the number out and store a shorter one).
std::vector<Colour> ReadPalette(ByteView bytes, const BmpLayout &layout, const PaletteSpot &spot,
                                const Problem &problem)
{
    if (layout.bitsPerPixel > 8)
        return {};
    const uint32_t addressable = 1u << layout.bitsPerPixel;
    const uint64_t room = (layout.pixelOffset - spot.offset) / spot.entryBytes;
    uint32_t colours = spot.colours;
    if (colours == 0)
        colours = uint32_t(std::min<uint64_t>(addressable, room));
    else if (colours > addressable)
        colours = addressable;
    if (colours == 0 || colours > room)
        problem.Damaged("no room for a palette of " + std::to_string(colours == 0 ? addressable : colours) +
                        " colours before the pixels");
    std::vector<Colour> palette(colours);
    const uint8_t *p = bytes.data + spot.offset;
    for (Colour &colour : palette) {
        colour = Colour{p[0], p[1], p[2]};
        p += spot.entryBytes;
    }
    return palette;
}

// Turns one colour mask into shift and width, and a channel value into 8 bits.
class Channel {
public:
    Channel(uint32_t mask, const Problem &problem) : mask_(mask)
    {
        if (mask == 0)
            return;
        while (((mask >> shift_) & 1u) == 0)
            ++shift_;
        const uint32_t field = mask >> shift_;
        if ((field & (field + 1)) != 0)
            problem.Unsupported("colour mask with gaps");
        max_ = field;
    }
    uint8_t Of(uint32_t pixel) const
    {
        if (max_ == 0)
            return 0;
        const uint32_t value = (pixel & mask_) >> shift_;
        return uint8_t((uint64_t(value) * 255 + max_ / 2) / max_);
    }

private:
    uint32_t mask_;
    uint32_t shift_ = 0;
    uint32_t max_ = 0;
};

struct Channels {
    Channels(const BmpLayout &layout, const Problem &problem)
        : red(layout.masks[0], problem), green(layout.masks[1], problem), blue(layout.masks[2], problem)
    {
    }
    Channel red, green, blue;
};

bool IsRunLength(const BmpLayout &layout)
{
    return layout.compression == kRle8 || layout.compression == kRle4;
}

// Uncompressed 16 and 32-bit pixels without masks have fixed ones; from here on every masked pixel
// size has its masks in the layout.
void SetMasksInForce(BmpLayout &layout)
{
    if (layout.compression != kRgb)
        return;
    if (layout.bitsPerPixel == 16) {
        layout.masks[0] = 0x7C00;
        layout.masks[1] = 0x03E0;
        layout.masks[2] = 0x001F;
    } else if (layout.bitsPerPixel == 32) {
        layout.masks[0] = 0xFF0000;
        layout.masks[1] = 0x00FF00;
        layout.masks[2] = 0x0000FF;
    }
}

// Blue, green and red in one byte each, the fourth byte (alpha or nothing) dropped: no mask to apply.
bool IsPlain32(const BmpLayout &layout)
{
    return layout.bitsPerPixel == 32 && layout.masks[0] == 0xFF0000 && layout.masks[1] == 0xFF00 &&
           layout.masks[2] == 0xFF;
}

uint64_t RowStride(const BmpLayout &layout)
{
    return (uint64_t(layout.width) * layout.bitsPerPixel + 31) / 32 * 4;
}

// The row that the file stores as its `line`-th, counted from the top of the picture.
uint32_t PictureRow(const BmpLayout &layout, uint32_t line)
{
    return layout.topDown ? line : layout.height - 1 - line;
}

const uint8_t *StoredLine(ByteView bytes, const BmpLayout &layout, uint32_t line)
{
    return bytes.data + layout.pixelOffset + line * RowStride(layout);
}

// The row decoders below serve both pixel forms: the converter's (palette indices, or blue, green and
// red bytes) and the caller's 32-bit one. `Pixel` is the target's element and `toPixel` turns a
// palette index or a colour into one pixel of the target.

// Spreads the packed indices of a 1, 4 or 8-bit row (leftmost pixel in the highest bits) to one
// pixel each, a whole source byte at a time.
template <typename Pixel, typename ToPixel>
void UnpackIndexedRow(const uint8_t *source, uint16_t bits, uint32_t width, Pixel *target, ToPixel &toPixel)
{
    if (bits == 8) {
        for (uint32_t x = 0; x < width; ++x)
            target[x] = toPixel(source[x]);
        return;
    }
    const uint32_t perByte = 8u / bits;
    const uint8_t mask = uint8_t((1u << bits) - 1);
    const uint32_t wholeBytes = width / perByte;
    for (uint32_t i = 0; i < wholeBytes; ++i, target += perByte) {
        const uint8_t packed = source[i];
        for (uint32_t k = 0; k < perByte; ++k)
            target[k] = toPixel(uint8_t((packed >> (8 - bits * (k + 1))) & mask));
    }
    for (uint32_t k = 0; k < width % perByte; ++k)
        target[k] = toPixel(uint8_t((source[wholeBytes] >> (8 - bits * (k + 1))) & mask));
}

// `put(x, blue, green, red)` stores one pixel of a 16 or 32-bit row.
template <typename Put>
void UnpackMaskedRow(const uint8_t *source, uint16_t bits, uint32_t width, const Channels &channels,
                     Put &&put)
{
    for (size_t x = 0; x < width; ++x) {
        const uint32_t pixel = bits == 16 ? Get16(source + 2 * x) : Get32(source + 4 * x);
        put(x, channels.blue.Of(pixel), channels.green.Of(pixel), channels.red.Of(pixel));
    }
}

// Run-length encoded pixels: runs of one index, literal stretches, and escapes for the end of a line,
// the end of the picture and a jump. `put(x, y, index)` stores a pixel, counted from the top left;
// pixels that no code reaches are left alone. Runs that pass the end of a row are cut there, as
// common readers do.
template <typename Put> class RunLengthDecoder {
public:
    RunLengthDecoder(ByteView bytes, const BmpLayout &layout, const Problem &problem, Put &put)
        : bytes_(bytes), layout_(layout), problem_(problem), put_(put), four_(layout.compression == kRle4),
          at_(layout.pixelOffset)
    {
    }

    void Decode()
    {
        bool more = true;
        while (more && line_ < layout_.height) {
            Need(2);
            const uint8_t count = bytes_[at_];
            const uint8_t value = bytes_[at_ + 1];
            at_ += 2;
            more = count > 0 ? Run(count, value) : Escape(value);
        }
    }

private:
    // Each code of two bytes either repeats one byte `count` times or, with a count of 0, escapes;
    // both return whether the picture goes on.
    bool Run(uint8_t count, uint8_t value)
    {
        for (uint32_t i = 0; i < count; ++i)
            Next(four_ ? Nibble(value, i) : value);
        return true;
    }
    bool Escape(uint8_t value)
    {
        switch (value) {
        case 0: // end of the line
            x_ = 0;
            ++line_;
            return true;
        case 1: // end of the picture
            return false;
        case 2:
            Jump();
            return true;
        default:
            Literal(value);
            return true;
        }
    }
    // Moves right and up by the two bytes that follow.
    void Jump()
    {
        Need(2);
        x_ += bytes_[at_];
        line_ += bytes_[at_ + 1];
        at_ += 2;
    }
    // `count` indices stored as they are, padded to an even number of bytes.
    void Literal(uint8_t count)
    {
        const size_t literalBytes = four_ ? (count + 1u) / 2 : count;
        Need(literalBytes);
        const uint8_t *stretch = bytes_.data + at_;
        for (uint32_t i = 0; i < count; ++i)
            Next(four_ ? Nibble(stretch[i / 2], i) : stretch[i]);
        at_ += (literalBytes + 1) & ~size_t(1);
    }
    // The `i`-th index of a 4-bit run or stretch: the high half of a byte comes first.
    static uint8_t Nibble(uint8_t byte, uint32_t i) { return uint8_t(i % 2 == 0 ? byte >> 4 : byte & 0x0F); }
    void Need(size_t bytes) const
    {
        if (at_ + bytes > bytes_.size)
            problem_.Truncated();
    }
    void Next(uint8_t index)
    {
        if (x_ < layout_.width && line_ < layout_.height)
            put_(x_, layout_.height - 1 - line_, index);
        ++x_;
    }

    ByteView bytes_;
    const BmpLayout &layout_;
    const Problem &problem_;
    Put &put_;
    const bool four_;
    size_t at_;
    uint32_t x_ = 0;
    uint32_t line_ = 0; // counted from the bottom
};

template <typename Put>
void ReadRunLength(ByteView bytes, const BmpLayout &layout, const Problem &problem, Put &&put)
{
    RunLengthDecoder<std::remove_reference_t<Put>>(bytes, layout, problem, put).Decode();
}

// The converter's picture.

// A palette index stays what it is.
struct SameIndex {
    uint8_t operator()(uint8_t index) const { return index; }
};

// 8 and 24 bits a pixel are already the picture's own pixel forms: their rows are used in place.
Picture BorrowUncompressed(ByteView bytes, const BmpLayout &layout)
{
    const ptrdiff_t stride = ptrdiff_t(RowStride(layout));
    const uint8_t *pixels = bytes.data + layout.pixelOffset;
    if (layout.topDown)
        return BorrowRows(layout.width, layout.height, layout.palette, pixels, stride);
    return BorrowRows(layout.width, layout.height, layout.palette, pixels + (layout.height - 1) * stride,
                      -stride);
}

void DropFourthByte(const uint8_t *source, uint32_t width, uint8_t *target)
{
    for (uint32_t x = 0; x < width; ++x, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
}

void DecodeUncompressed(ByteView bytes, const BmpLayout &layout, Picture &picture, const Problem &problem)
{
    const Channels channels(layout, problem);
    SameIndex sameIndex;
    for (uint32_t line = 0; line < layout.height; ++line) {
        const uint8_t *source = StoredLine(bytes, layout, line);
        uint8_t *target = picture.StoredRow(PictureRow(layout, line));
        if (layout.bitsPerPixel <= 8)
            UnpackIndexedRow(source, layout.bitsPerPixel, layout.width, target, sameIndex);
        else if (IsPlain32(layout))
            DropFourthByte(source, layout.width, target);
        else
            UnpackMaskedRow(source, layout.bitsPerPixel, layout.width, channels,
                            [target](size_t x, uint8_t blue, uint8_t green, uint8_t red) {
                                target[3 * x] = blue;
                                target[3 * x + 1] = green;
                                target[3 * x + 2] = red;
                            });
    }
}

// The caller's 32-bit picture.

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Rgb32(uint8_t blue, uint8_t green, uint8_t red)
{
    return kOpaque | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}

// The palette as 256 ready 32-bit pixels, so that an index costs one lookup; remembers the highest
// index used, since entries beyond the palette are not colours of the picture.
class PixelTable {
public:
    explicit PixelTable(const std::vector<Colour> &palette) : colours_(palette.size())
    {
        for (size_t i = 0; i < palette.size(); ++i)
            pixels_[i] = Rgb32(palette[i].blue, palette[i].green, palette[i].red);
    }
    uint32_t operator()(uint8_t index)
    {
        highest_ = std::max(highest_, index);
        return pixels_[index];
    }
    uint32_t First() const { return pixels_[0]; }
    void CheckIndices(const Problem &problem) const
    {
        try {
            CheckHighestIndex(highest_, colours_);
        } catch (const ImageFileError &error) {
            problem.Damaged(error.what());
        }
    }

private:
    uint32_t pixels_[256] = {};
    size_t colours_;
    uint8_t highest_ = 0;
};

// The fourth byte of a pixel is read along with the other three and replaced, in one load per pixel;
// the last pixel of the row is taken byte by byte, as nothing may follow it in the file.
void Expand24(const uint8_t *source, uint32_t width, uint32_t *target)
{
    for (uint32_t x = 0; x + 1 < width; ++x, source += 3)
        target[x] = kOpaque | (Get32(source) & 0x00FFFFFFu);
    target[width - 1] = Rgb32(source[0], source[1], source[2]);
}

void Expand32(const uint8_t *source, uint32_t width, uint32_t *target)
{
    for (uint32_t x = 0; x < width; ++x, source += 4)
        target[x] = kOpaque | Get32(source);
}

void DecodeRunLength32(ByteView bytes, const BmpLayout &layout, const Problem &problem, Rgb32Rows rows)
{
    PixelTable table(layout.palette);
    for (uint32_t y = 0; y < layout.height; ++y)
        std::fill_n(rows.top + y * rows.stride, layout.width, table.First());
    ReadRunLength(bytes, layout, problem, [&](uint32_t x, uint32_t y, uint8_t index) {
        rows.top[y * rows.stride + x] = table(index);
    });
    table.CheckIndices(problem);
}

void DecodeUncompressed32(ByteView bytes, const BmpLayout &layout, const Problem &problem, Rgb32Rows rows)
{
    const Channels channels(layout, problem);
    PixelTable table(layout.palette);
    const bool plain32 = IsPlain32(layout);
    for (uint32_t line = 0; line < layout.height; ++line) {
        const uint8_t *source = StoredLine(bytes, layout, line);
        uint32_t *target = rows.top + ptrdiff_t(PictureRow(layout, line)) * rows.stride;
        if (layout.bitsPerPixel <= 8)
            UnpackIndexedRow(source, layout.bitsPerPixel, layout.width, target, table);
        else if (layout.bitsPerPixel == 24)
            Expand24(source, layout.width, target);
        else if (plain32)
            Expand32(source, layout.width, target);
        else
            UnpackMaskedRow(source, layout.bitsPerPixel, layout.width, channels,
                            [target](size_t x, uint8_t blue, uint8_t green, uint8_t red) {
                                target[x] = Rgb32(blue, green, red);
                            });
    }
    if (layout.bitsPerPixel <= 8)
        table.CheckIndices(problem);
}

void PutRowPadding(ByteSink &out, size_t rowBytes)
{
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    const size_t padding = (4 - rowBytes % 4) % 4;
    if (padding != 0)
        out.Write(zeros, padding);
}

} // namespace

uint64_t BmpRowStride(const BmpLayout &layout)
{
    return RowStride(layout);
}

uint64_t MaxBmpFileBytes()
{
    return kMaxPixels * 4 + (uint64_t(1) << 20);
}

BmpLayout ReadBmpLayout(ByteView bytes, const std::string &name, const SizeCheck &checkSize)
{
    return ReadBmpLayout(bytes, bytes.size, name, checkSize);
}

BmpLayout ReadBmpLayout(ByteView bytes, uint64_t fileBytes, const std::string &name,
                        const SizeCheck &checkSize)
{
    const Problem problem(name);
    if (bytes.size < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        throw ImageFileError(name + ": not a Windows bitmap");
    if (bytes.size < kFileHeaderBytes + 4)
        problem.Truncated();
    BmpLayout layout;
    PaletteSpot spot;
    const uint32_t headerBytes = Get32(&bytes[kFileHeaderBytes]);
    if (!IsKnownHeaderSize(headerBytes))
        problem.Unsupported("header of " + std::to_string(headerBytes) + " bytes");
    if (kFileHeaderBytes + headerBytes > bytes.size)
        problem.Truncated();
    if (headerBytes == kCoreHeaderBytes)
        ReadCoreHeader(bytes.data + kFileHeaderBytes, layout, spot);
    else
        ReadInfoHeader(bytes, headerBytes, layout, spot, problem);
    CheckSize(layout, checkSize, problem);
    CheckFormat(layout, problem);
    layout.pixelOffset = Get32(&bytes[10]);
    // The headers end where the palette, if any, begins.
    if (layout.pixelOffset < spot.offset)
        problem.Damaged("pixel data offset " + std::to_string(layout.pixelOffset) +
                        " lies in the headers, which take " + std::to_string(spot.offset) + " bytes");
    if (layout.pixelOffset >= fileBytes)
        problem.Damaged("pixel data offset " + std::to_string(layout.pixelOffset) + " outside the file");
    // What was read of a longer file must reach the pixels, so that the palette lies in it.
    if (layout.pixelOffset > bytes.size)
        problem.Truncated();
    layout.palette = ReadPalette(bytes, layout, spot, problem);
    // Divided rather than multiplied: whatever sizes the check let through, nothing overflows.
    if (!IsRunLength(layout) && RowStride(layout) > (fileBytes - layout.pixelOffset) / layout.height)
        problem.Truncated();
    SetMasksInForce(layout);
    const Channels applicable(layout, problem); // refuses masks it could not apply
    static_cast<void>(applicable);
    return layout;
}

void DecodeBmp(ByteView bytes, const BmpLayout &layout, const std::string &name, Rgb32Rows rows)
{
    const Problem problem(name);
    if (IsRunLength(layout))
        DecodeRunLength32(bytes, layout, problem, rows);
    else
        DecodeUncompressed32(bytes, layout, problem, rows);
}

Picture ReadBmp(ByteView bytes, const std::string &name)
{
    const Problem problem(name);
    const BmpLayout layout = ReadBmpLayout(bytes, name, CheckDimensions);
    const bool runLength = IsRunLength(layout);
    const bool asStored = !runLength && (layout.bitsPerPixel == 8 || layout.bitsPerPixel == 24);
    Picture picture;
    if (asStored) {
        picture = BorrowUncompressed(bytes, layout);
    } else {
        picture = MakePicture(layout.width, layout.height, layout.palette.size());
        picture.palette = layout.palette;
        if (runLength)
            ReadRunLength(bytes, layout, problem, [&picture](uint32_t x, uint32_t y, uint8_t index) {
                picture.StoredRow(y)[x] = index;
            });
        else
            DecodeUncompressed(bytes, layout, picture, problem);
    }
    try {
        CheckPaletteIndices(picture);
    } catch (const ImageFileError &error) {
        problem.Damaged(error.what());
    }
    return picture;
}

void WriteBmp(const Picture &picture, ByteSink &out)
{
    const size_t rowBytes = picture.RowBytes();
    const uint32_t stride = uint32_t((rowBytes + 3) / 4 * 4);
    const uint32_t paletteBytes = uint32_t(picture.palette.size() * 4);
    const uint32_t pixelOffset = uint32_t(kFileHeaderBytes + kInfoHeaderBytes + paletteBytes);
    const uint32_t imageBytes = stride * picture.height;

    std::vector<uint8_t> head(pixelOffset, 0);
    head[0] = 'B';
    head[1] = 'M';
    Put32(&head[2], pixelOffset + imageBytes);
    Put32(&head[10], pixelOffset);
    uint8_t *info = &head[kFileHeaderBytes];
    Put32(info, kInfoHeaderBytes);
    Put32(info + 4, picture.width);
    Put32(info + 8, picture.height); // positive: rows bottom-up, as every reader expects
    Put16(info + 12, 1);
    Put16(info + 14, picture.IsPaletted() ? 8 : 24);
    Put32(info + 16, kRgb);
    Put32(info + 20, imageBytes);
    Put32(info + 24, 2835); // 72 pixels an inch
    Put32(info + 28, 2835);
    Put32(info + 32, uint32_t(picture.palette.size()));
    uint8_t *entry = info + kInfoHeaderBytes;
    for (const Colour &colour : picture.palette) {
        entry[0] = colour.blue;
        entry[1] = colour.green;
        entry[2] = colour.red;
        entry += 4;
    }
    out.Write(head.data(), head.size());
    for (uint32_t line = picture.height; line-- > 0;) {
        out.Write(picture.Row(line), rowBytes);
        PutRowPadding(out, rowBytes);
    }
}

} // namespace imagefiles

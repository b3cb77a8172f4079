/*
 * Reads Windows bitmaps into a Picture and writes a Picture back as an uncompressed bitmap with a
 * 40-byte header. On reading, the headers are first reduced to one BmpLayout, then the palette is
 * taken, and only then are pixels touched. Rows of 8 and 24 bits are borrowed from the caller's
 * bytes, while the other depths and run-length data are decoded into a new Picture of one index or
 * three colour bytes a pixel. The row decoders do no bounds checks of their own: they rely on
 * ReadLayout and on the size check in ReadBmp having run before. Errors leave as ImageFileError
 * with the file's name in front.
 */
#include "BmpFile.h"

#include "Bytes.h"

#include <algorithm>
#include <cstring>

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

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// What the headers say, once the differences between the header versions are gone.
struct BmpLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    // Set when the header gives a negative height. Otherwise the first row in the file is the
    // bottom row of the picture.
    bool topDown = false;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = kRgb;
    // Stay zero unless the compression method is one of the two bit field kinds.
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue
    size_t paletteOffset = 0;
    size_t paletteEntryBytes = 4;
    // Zero means the header states no number, and ReadPalette works one out. The core header has
    // no such field, so there it is always zero.
    uint32_t paletteColours = 0;
    // Counted from the start of the file, like paletteOffset.
    size_t pixelOffset = 0;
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
    [[noreturn]] void Truncated() const { throw ImageFileError(name_ + ": truncated bitmap"); }
    [[noreturn]] void Rethrow(const ImageFileError &error) const
    {
        throw ImageFileError(name_ + ": " + error.what());
    }

private:
    // Only a reference, so the name must outlive the Problem. ReadBmp keeps both for the length of
    // one call.
    const std::string &name_;
};

void ReadCoreHeader(const uint8_t *info, BmpLayout &layout)
{
    // The core header has unsigned 16-bit sizes and no compression field, so topDown and
    // compression keep their defaults. Its palette entries are three bytes, without the fourth
    // filler byte of the later headers.
    layout.width = Get16(info + 4);
    layout.height = Get16(info + 6);
    layout.bitsPerPixel = Get16(info + 10);
    layout.paletteEntryBytes = 3;
    layout.paletteOffset = kFileHeaderBytes + kCoreHeaderBytes;
}

void ReadInfoHeader(ByteView bytes, uint32_t headerBytes, BmpLayout &layout, const Problem &problem)
{
    const uint8_t *info = bytes.data + kFileHeaderBytes;
    // Held in 64 bits so that negating the lowest 32-bit height, -2147483648, further down does
    // not overflow.
    const int64_t width = GetSigned32(info + 4);
    const int64_t height = GetSigned32(info + 8);
    if (width <= 0 || height == 0)
        problem.Damaged("size " + std::to_string(width) + " x " + std::to_string(height));
    layout.topDown = height < 0;
    layout.width = uint32_t(width);
    layout.height = uint32_t(height < 0 ? -height : height);
    layout.bitsPerPixel = Get16(info + 14);
    layout.compression = Get32(info + 16);
    layout.paletteColours = Get32(info + 32);

    size_t headersEnd = kFileHeaderBytes + headerBytes;
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        // The 40-byte header keeps its masks right behind itself; the newer ones hold them inside.
        if (headerBytes == kInfoHeaderBytes) {
            // Three masks of four bytes, or four with alpha, push the palette back: with three
            // masks it starts at 14 + 40 + 12 = 66 instead of 54. The earlier size check covered
            // only the header itself, so the masks need their own.
            headersEnd += layout.compression == kAlphaBitFields ? 16 : 12;
            if (headersEnd > bytes.size)
                problem.Truncated();
        }
        // Offset 40 is right for both cases, since the newer headers begin with the same 40 bytes
        // and go on with the masks. An alpha mask is not read.
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = Get32(info + kInfoHeaderBytes + 4 * i);
    }
    layout.paletteOffset = headersEnd;
}

void CheckFormat(const BmpLayout &layout, const Problem &problem)
{
    const uint16_t bits = layout.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        problem.Unsupported(std::to_string(bits) + " bits a pixel");
    const uint32_t method = layout.compression;
    // Bit fields make sense only where a pixel is a whole 16 or 32-bit number, and each run-length
    // method is tied to one depth. Later code counts on this: ReadRunLength tells 4 from 8 bits by
    // the method alone.
    const bool fits = method == kRgb || (method == kRle8 && bits == 8) || (method == kRle4 && bits == 4) ||
                      ((method == kBitFields || method == kAlphaBitFields) && (bits == 16 || bits == 32));
    if (!fits)
        problem.Unsupported("compression method " + std::to_string(method) + " with " + std::to_string(bits) +
                            " bits a pixel");
    if ((method == kRle8 || method == kRle4) && layout.topDown)
        problem.Damaged("run-length encoded rows cannot run top-down");
}

BmpLayout ReadLayout(ByteView bytes, const Problem &problem)
{
    // Enough for the file header and the four bytes that hold the size of the next header. It also
    // covers the pixel offset read from byte 10 below.
    if (bytes.size < kFileHeaderBytes + 4)
        problem.Truncated();
    BmpLayout layout;
    const uint32_t headerBytes = Get32(&bytes[kFileHeaderBytes]);
    if (!IsKnownHeaderSize(headerBytes))
        problem.Unsupported("header of " + std::to_string(headerBytes) + " bytes");
    if (kFileHeaderBytes + headerBytes > bytes.size)
        problem.Truncated();
    if (headerBytes == kCoreHeaderBytes)
        ReadCoreHeader(bytes.data + kFileHeaderBytes, layout);
    else
        ReadInfoHeader(bytes, headerBytes, layout, problem);
    // Done before any row size is computed or picture made from these numbers. CheckDimensions
    // does not know the file, so its error is thrown again with the name added.
    try {
        CheckDimensions(layout.width, layout.height);
    } catch (const ImageFileError &error) {
        problem.Rethrow(error);
    }
    CheckFormat(layout, problem);
    layout.pixelOffset = Get32(&bytes[10]);
    // Palette and pixels must not overlap. ReadPalette subtracts these two offsets as unsigned
    // numbers, and a pixel offset before the palette would wrap to a huge room.
    if (layout.pixelOffset < layout.paletteOffset || layout.pixelOffset >= bytes.size)
        problem.Damaged("pixel data offset " + std::to_string(layout.pixelOffset) + " outside the file");
    return layout;
}

// Takes the palette; colours beyond what the pixel size can address are ignored. Without a stated
// number of colours the palette is as long as the pixel size allows, or as fits before the pixels
// (some writers leave the number out and store a shorter one).
std::vector<Colour> ReadPalette(ByteView bytes, const BmpLayout &layout, const Problem &problem)
{
    if (layout.bitsPerPixel > 8)
        return {};
    const uint32_t addressable = 1u << layout.bitsPerPixel;
    // Whole entries that fit between headers and pixels. A 4-bit file with pixels at 102 and its
    // palette at 54 has room for 48 / 4 = 12 colours, so with no stated number it gets 12, not 16.
    const uint64_t room = (layout.pixelOffset - layout.paletteOffset) / layout.paletteEntryBytes;
    uint32_t colours = layout.paletteColours;
    if (colours == 0)
        colours = uint32_t(std::min<uint64_t>(addressable, room));
    else if (colours > addressable)
        colours = addressable;
    if (colours == 0 || colours > room)
        problem.Damaged("no room for a palette of " + std::to_string(colours == 0 ? addressable : colours) +
                        " colours before the pixels");
    std::vector<Colour> palette(colours);
    const uint8_t *p = bytes.data + layout.paletteOffset;
    for (Colour &colour : palette) {
        colour = Colour{p[0], p[1], p[2]};
        p += layout.paletteEntryBytes;
    }
    return palette;
}

// Turns one colour mask into shift and width, and a channel value into 8 bits.
class Channel {
public:
    Channel(uint32_t mask, const Problem &problem) : mask_(mask)
    {
        // A missing mask leaves max_ at 0, which makes Of return 0. Returning here also keeps the
        // loop below from searching for a set bit for ever.
        if (mask == 0)
            return;
        while (((mask >> shift_) & 1u) == 0)
            ++shift_;
        const uint32_t field = mask >> shift_;
        // Adding 1 to an unbroken block of ones clears them all: 0111 + 1 = 1000 shares no bit
        // with 0111, whereas 0101 + 1 = 0110 still shares one.
        if ((field & (field + 1)) != 0)
            problem.Unsupported("colour mask with gaps");
        max_ = field;
    }
    uint8_t Of(uint32_t pixel) const
    {
        if (max_ == 0)
            return 0;
        const uint32_t value = (pixel & mask_) >> shift_;
        // Scales to 0..255, and half of max_ makes it round to nearest. For a 5-bit channel, 16
        // gives (16 * 255 + 15) / 31 = 132 and 31 gives 255. The product needs 64 bits when a mask
        // is very wide.
        return uint8_t((uint64_t(value) * 255 + max_ / 2) / max_);
    }

private:
    uint32_t mask_;
    uint32_t shift_ = 0;
    uint32_t max_ = 0;
};

// Spreads the packed indices of a 1 or 4-bit row (leftmost pixel in the highest bits) to one byte
// each, a whole source byte at a time.
void UnpackIndexedRow(const uint8_t *source, uint16_t bits, uint32_t width, uint8_t *target)
{
    const uint32_t perByte = 8u / bits;
    const uint8_t mask = uint8_t((1u << bits) - 1);
    const uint32_t wholeBytes = width / perByte;
    for (uint32_t i = 0; i < wholeBytes; ++i, target += perByte) {
        const uint8_t packed = source[i];
        for (uint32_t k = 0; k < perByte; ++k)
            target[k] = uint8_t((packed >> (8 - bits * (k + 1))) & mask);
    }
    // The rest of a row that ends inside a byte: 10 pixels of 1 bit are one whole byte plus the
    // two highest bits of the next. With no rest, that next byte is not read.
    for (uint32_t k = 0; k < width % perByte; ++k)
        target[k] = uint8_t((source[wholeBytes] >> (8 - bits * (k + 1))) & mask);
}

void UnpackMaskedRow(const uint8_t *source, uint16_t bits, uint32_t width, const Channel (&channels)[3],
                     uint8_t *target)
{
    for (uint32_t x = 0; x < width; ++x, target += 3) {
        const uint32_t pixel = bits == 16 ? Get16(source + 2 * x) : Get32(source + 4 * x);
        // The masks come as red, green, blue, but pixels are stored blue first, hence the reversed
        // order.
        target[0] = channels[2].Of(pixel);
        target[1] = channels[1].Of(pixel);
        target[2] = channels[0].Of(pixel);
    }
}

void DropFourthByte(const uint8_t *source, uint32_t width, uint8_t *target)
{
    for (uint32_t x = 0; x < width; ++x, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
}

uint64_t RowStride(const BmpLayout &layout)
{
    // Rows are padded to a multiple of four bytes. Ten pixels of 4 bits are 40 bits, (40 + 31) /
    // 32 = 2 units, so 8 bytes.
    return (uint64_t(layout.width) * layout.bitsPerPixel + 31) / 32 * 4;
}

// 8 and 24 bits a pixel are already the picture's own pixel forms: their rows are used in place.
Picture BorrowUncompressed(ByteView bytes, const BmpLayout &layout, std::vector<Colour> palette)
{
    const ptrdiff_t stride = ptrdiff_t(RowStride(layout));
    const uint8_t *pixels = bytes.data + layout.pixelOffset;
    if (layout.topDown)
        return BorrowRows(layout.width, layout.height, std::move(palette), pixels, stride);
    // In a bottom-up file the top row comes last, so reading starts there and steps backwards with
    // a negative stride. The bytes must stay alive as long as the picture uses them.
    return BorrowRows(layout.width, layout.height, std::move(palette), pixels + (layout.height - 1) * stride,
                      -stride);
}

void DecodeUncompressed(ByteView bytes, const BmpLayout &layout, Picture &picture, const Problem &problem)
{
    const uint64_t stride = RowStride(layout);
    const uint16_t bits = layout.bitsPerPixel;
    uint32_t masks[3] = {layout.masks[0], layout.masks[1], layout.masks[2]};
    // Uncompressed 16-bit pixels carry no masks in the file. The format fixes them at five bits a
    // channel, with the highest bit unused.
    if (layout.compression == kRgb && bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    // With these masks the bytes already lie in the order blue, green, red, so they can be copied
    // without going through Channel.
    const bool plain32 = bits == 32 && (layout.compression == kRgb ||
                                        (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF));
    const Channel channels[3] = {Channel(masks[0], problem), Channel(masks[1], problem),
                                 Channel(masks[2], problem)};
    for (uint32_t line = 0; line < layout.height; ++line) {
        const uint8_t *source = bytes.data + layout.pixelOffset + line * stride;
        uint8_t *target = picture.StoredRow(layout.topDown ? line : layout.height - 1 - line);
        if (bits < 8)
            UnpackIndexedRow(source, bits, layout.width, target);
        else if (plain32)
            DropFourthByte(source, layout.width, target);
        else
            UnpackMaskedRow(source, bits, layout.width, channels, target);
    }
}

// Run-length encoded pixels: runs of one index, literal stretches, and escapes for the end of a line,
// the end of the picture and a jump. Pixels that no code reaches keep colour 0. Runs that pass the end
// of a row are cut there, as common readers do.
void ReadRunLength(ByteView bytes, const BmpLayout &layout, Picture &picture, const Problem &problem)
{
    const bool four = layout.compression == kRle4;
    size_t at = layout.pixelOffset;
    uint32_t x = 0;
    uint32_t line = 0; // counted from the bottom
    auto put = [&](uint8_t index) {
        // Pixels outside the picture are dropped, but x still moves on. An overlong run therefore
        // never spills into the next row, and only an end-of-line code or a jump changes the line.
        if (x < layout.width && line < layout.height)
            picture.StoredRow(layout.height - 1 - line)[x] = index;
        ++x;
    };
    // Filling the last line is enough to stop; the end-of-picture code need not follow. The
    // encoded length is not known beforehand, so each step checks the bytes it is about to read.
    while (line < layout.height) {
        if (at + 2 > bytes.size)
            problem.Truncated();
        const uint8_t count = bytes[at];
        const uint8_t value = bytes[at + 1];
        at += 2;
        if (count > 0) {
            // A 4-bit run alternates between the two halves of its byte, high half first: count 5
            // with value 0x12 gives 1 2 1 2 1.
            for (uint32_t i = 0; i < count; ++i)
                put(four ? uint8_t(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            x = 0;
            ++line;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 2 > bytes.size)
                problem.Truncated();
            // The jump is relative to the current position, to the right and upwards. It can leave
            // the picture, in which case put drops the pixels or the loop ends.
            x += bytes[at];
            line += bytes[at + 1];
            at += 2;
        } else {
            const size_t literalBytes = four ? (value + 1u) / 2 : value;
            if (at + literalBytes > bytes.size)
                problem.Truncated();
            for (uint32_t i = 0; i < value; ++i)
                put(four ? uint8_t(i % 2 == 0 ? bytes[at + i / 2] >> 4 : bytes[at + i / 2] & 0x0F)
                         : bytes[at + i]);
            // Five 4-bit literals take three bytes, so four are skipped to reach the next code.
            at += (literalBytes + 1) & ~size_t(1); // literal stretches end on an even byte
        }
    }
}

void PutRowPadding(OutputFile &out, size_t rowBytes)
{
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    // The outer remainder turns 4 into 0 for rows that already fit: 10 bytes need 2 more, 8 need
    // none.
    const size_t padding = (4 - rowBytes % 4) % 4;
    if (padding != 0)
        out.Write(zeros, padding);
}

} // namespace

uint64_t MaxBmpFileBytes()
{
    // Four bytes a pixel also covers row padding, as no uncompressed row takes more than four
    // times its width. The extra mebibyte leaves room for headers and palette.
    return kMaxPixels * 4 + (uint64_t(1) << 20);
}

Picture ReadBmp(ByteView bytes, const std::string &name)
{
    const Problem problem(name);
    if (bytes.size < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        throw ImageFileError(name + ": not a Windows bitmap");
    const BmpLayout layout = ReadLayout(bytes, problem);
    std::vector<Colour> palette = ReadPalette(bytes, layout, problem);
    const bool runLength = layout.compression == kRle8 || layout.compression == kRle4;
    // Must come before the pixels are borrowed or decoded, as neither path checks the end of the
    // data. Run-length data is left out because its size does not follow from the dimensions.
    if (!runLength && layout.pixelOffset + RowStride(layout) * layout.height > bytes.size)
        problem.Truncated();
    const bool asStored = !runLength && (layout.bitsPerPixel == 8 || layout.bitsPerPixel == 24);
    Picture picture;
    if (asStored) {
        picture = BorrowUncompressed(bytes, layout, std::move(palette));
    } else {
        // The palette's size has to be read before the palette is moved away. It is 0 above 8 bits
        // a pixel, where the decoders write three bytes for each pixel.
        picture = MakePicture(layout.width, layout.height, palette.size());
        picture.palette = std::move(palette);
        if (runLength)
            ReadRunLength(bytes, layout, picture, problem);
        else
            DecodeUncompressed(bytes, layout, picture, problem);
    }
    try {
        // A palette may be shorter than the depth allows, so a 4-bit pixel can say 13 where only
        // 12 colours exist. This can be tested only once the pixels are in place.
        CheckPaletteIndices(picture);
    } catch (const ImageFileError &error) {
        problem.Damaged(error.what());
    }
    return picture;
}

void WriteBmp(const Picture &picture, OutputFile &out)
{
    const size_t rowBytes = picture.RowBytes();
    const uint32_t stride = uint32_t((rowBytes + 3) / 4 * 4);
    const uint32_t paletteBytes = uint32_t(picture.palette.size() * 4);
    // A 256 x 128 picture with 11 colours has its pixels at 14 + 40 + 44 = 98 and a file size of
    // 98 + 32768 = 32866.
    const uint32_t pixelOffset = uint32_t(kFileHeaderBytes + kInfoHeaderBytes + paletteBytes);
    const uint32_t imageBytes = stride * picture.height;

    // Zero-filled, so the reserved fields and the fourth byte of each palette entry need no
    // writing of their own.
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
    // Goes from the last row to row 0, matching the positive height. The test comes before the
    // decrement takes effect, so the unsigned counter ends the loop properly after row 0.
    for (uint32_t line = picture.height; line-- > 0;) {
        out.Write(picture.Row(line), rowBytes);
        PutRowPadding(out, rowBytes);
    }
}

} // namespace imagefiles

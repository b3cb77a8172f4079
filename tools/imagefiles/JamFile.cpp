/*
 * Converts between pictures and JAM files: a 20-byte header, three bytes for each palette colour,
 * unpadded pixel rows, and a CRC-32 of everything before it. ReadJam checks the magic, the header,
 * the exact file size and the checksum, in that order, before it builds a picture, so each step
 * can rely on the ones before. WriteJam produces the same layout in one pass, carrying the CRC
 * along as it writes.
 */
#include "JamFile.h"

#include "Bytes.h"

#include <zlib.h>

#include <cstring>

namespace imagefiles {

namespace {

// zlib's CRC-32 (reflected polynomial 0xEDB88320, start and final xor 0xFFFFFFFF); start with 0.
uint32_t Crc32(uint32_t crc, const void *data, size_t size)
{
    // crc32_z takes a size_t length, so a large block needs no splitting.
    return uint32_t(crc32_z(crc, static_cast<const Bytef *>(data), size));
}

constexpr uint8_t kMagic[4] = {'L', 'X', 'J', 'M'};
constexpr uint8_t kPaletted = 1;
constexpr uint8_t kTrueColour = 2;

// The fields of the fixed header, at their offsets.
struct JamHeader {
    uint16_t version;
    uint8_t kind;
    uint8_t reserved8;
    uint32_t width;
    uint32_t height;
    uint16_t colours;
    uint16_t reserved16;
};

JamHeader ParseHeader(const uint8_t *p)
{
    // Needs 20 readable bytes, which ReadJam makes sure of. Bytes 0 to 3 hold the magic, already
    // compared there.
    return JamHeader{Get16(p + 4), p[6], p[7], Get32(p + 8), Get32(p + 12), Get16(p + 16), Get16(p + 18)};
}

// Everything the header alone can tell wrong, checked before any size is trusted.
void CheckHeader(const JamHeader &header, const std::string &name)
{
    if (header.version != kJamVersion)
        throw ImageFileError(name + ": JAM version " + std::to_string(header.version) +
                             " is not supported (only version 1)");
    if (header.kind != kPaletted && header.kind != kTrueColour)
        throw ImageFileError(name + ": damaged JAM file (unknown picture kind " +
                             std::to_string(header.kind) + ")");
    if (header.reserved8 != 0 || header.reserved16 != 0)
        throw ImageFileError(name + ": damaged JAM file (reserved header fields are not zero)");
    const bool paletted = header.kind == kPaletted;
    // A paletted picture needs at least one colour and a true-colour one must declare none;
    // ReadJam relies on this when it computes the size and finds the pixels.
    if (paletted ? (header.colours == 0 || header.colours > kMaxPaletteColours) : header.colours != 0)
        throw ImageFileError(name + ": damaged JAM file (" + std::to_string(header.colours) +
                             " palette colours for a " + (paletted ? "paletted" : "true-colour") +
                             " picture)");
    try {
        // The dimension check knows no file, so its message is thrown again with the name in
        // front.
        CheckDimensions(header.width, header.height);
    } catch (const ImageFileError &error) {
        throw ImageFileError(name + ": " + error.what());
    }
}

} // namespace

uint64_t MaxJamFileBytes()
{
    // Counts three bytes a pixel and no palette. That also covers paletted files, whose palette
    // takes at most 768 bytes but whose pixels take one byte each, once kMaxPixels is 384 or more.
    return kJamHeaderBytes + kMaxPixels * 3 + kJamChecksumBytes;
}

Picture ReadJam(ByteView bytes, const std::string &name)
{
    // The size is tested first, so that memcmp never reads past a very short file.
    if (bytes.size < sizeof kMagic || std::memcmp(bytes.data, kMagic, sizeof kMagic) != 0)
        throw ImageFileError(name + ": not a JAM file");
    if (bytes.size < kJamHeaderBytes + kJamChecksumBytes)
        throw ImageFileError(name + ": truncated JAM file (" + std::to_string(bytes.size) + " bytes)");
    const JamHeader header = ParseHeader(bytes.data);
    CheckHeader(header, name);

    // Widened before multiplying, so the product cannot wrap at 32 bits. A paletted 320 x 200
    // picture with 256 colours has 64,000 pixel bytes, and the file must be 20 + 768 + 64,000 + 4
    // = 64,792 bytes long.
    const uint64_t pixelBytes = uint64_t(header.width) * header.height * (header.kind == kPaletted ? 1 : 3);
    const uint64_t expected = kJamHeaderBytes + uint64_t(header.colours) * 3 + pixelBytes + kJamChecksumBytes;
    if (bytes.size < expected)
        throw ImageFileError(name + ": truncated JAM file (" + std::to_string(bytes.size) + " of " +
                             std::to_string(expected) + " bytes)");
    if (bytes.size > expected)
        throw ImageFileError(name + ": damaged JAM file (" + std::to_string(bytes.size - expected) +
                             " stray bytes after the pixels)");
    // The size is known to be exact here, so the last four bytes are the stored checksum and all
    // the others are covered by it.
    const size_t checked = bytes.size - kJamChecksumBytes;
    if (Crc32(0, bytes.data, checked) != Get32(bytes.data + checked))
        throw ImageFileError(name + ": damaged JAM file (checksum mismatch)");

    // Empty for a true-colour picture; the loop then does nothing and p already points at the
    // pixels.
    std::vector<Colour> palette(header.colours);
    const uint8_t *p = bytes.data + kJamHeaderBytes;
    for (Colour &colour : palette) {
        colour = Colour{p[0], p[1], p[2]};
        p += 3;
    }
    const ptrdiff_t rowBytes = ptrdiff_t(header.width) * (header.kind == kPaletted ? 1 : 3);
    Picture picture = BorrowRows(header.width, header.height, std::move(palette), p, rowBytes);
    try {
        // A matching checksum does not prove that the indices fit: a file can be written with a
        // pixel of 20 and a palette of only 16 colours.
        CheckPaletteIndices(picture);
    } catch (const ImageFileError &error) {
        throw ImageFileError(name + ": damaged JAM file (" + error.what() + ")");
    }
    return picture;
}

// Leaves the commit to the caller; until then the destination does not appear.
void WriteJam(const Picture &picture, OutputFile &out)
{
    std::vector<uint8_t> head(kJamHeaderBytes + picture.palette.size() * 3);
    std::memcpy(head.data(), kMagic, sizeof kMagic);
    Put16(&head[4], kJamVersion);
    head[6] = picture.IsPaletted() ? kPaletted : kTrueColour;
    head[7] = 0;
    Put32(&head[8], picture.width);
    Put32(&head[12], picture.height);
    Put16(&head[16], uint16_t(picture.palette.size()));
    Put16(&head[18], 0);
    uint8_t *p = head.data() + kJamHeaderBytes;
    for (const Colour &colour : picture.palette) {
        *p++ = colour.blue;
        *p++ = colour.green;
        *p++ = colour.red;
    }
    // The CRC must take in the same bytes in the same order as they are written, beginning with
    // the header and palette.
    uint32_t crc = Crc32(0, head.data(), head.size());
    out.Write(head.data(), head.size());
    // Both branches give the same file and checksum, since the CRC continues from row to row; one
    // block just takes fewer calls.
    if (picture.IsOneBlock()) {
        const size_t size = picture.RowBytes() * picture.height;
        crc = Crc32(crc, picture.Row(0), size);
        out.Write(picture.Row(0), size);
    } else {
        for (uint32_t y = 0; y < picture.height; ++y) {
            crc = Crc32(crc, picture.Row(y), picture.RowBytes());
            out.Write(picture.Row(y), picture.RowBytes());
        }
    }
    // Written last and not part of the CRC itself.
    uint8_t trailer[kJamChecksumBytes];
    Put32(trailer, crc);
    out.Write(trailer, sizeof trailer);
}

} // namespace imagefiles

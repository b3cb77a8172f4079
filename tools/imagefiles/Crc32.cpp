#include "Crc32.h"

#include <array>

namespace imagefiles {

namespace {

// Eight tables let the loop take eight bytes a step ("slicing by eight"), several times faster than
// one byte a step on the pictures' tens of megabytes.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

Tables MakeTables()
{
    Tables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        tables[0][byte] = crc;
    }
    for (uint32_t byte = 0; byte < 256; ++byte)
        for (size_t slice = 1; slice < 8; ++slice)
            tables[slice][byte] = (tables[slice - 1][byte] >> 8) ^ tables[0][tables[slice - 1][byte] & 0xFF];
    return tables;
}

const Tables &TheTables()
{
    static const Tables tables = MakeTables();
    return tables;
}

// Compilers turn this into one load on little-endian machines.
uint32_t LittleEndian32(const uint8_t *p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

uint32_t Crc32(uint32_t crc, const void *data, size_t size)
{
    const Tables &t = TheTables();
    const auto *bytes = static_cast<const uint8_t *>(data);
    crc = ~crc;
    while (size >= 8) {
        const uint32_t low = LittleEndian32(bytes) ^ crc;
        const uint32_t high = LittleEndian32(bytes + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        bytes += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *bytes++) & 0xFF];
    return ~crc;
}

} // namespace imagefiles

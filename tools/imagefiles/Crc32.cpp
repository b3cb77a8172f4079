#include "Crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LIVRIX_CARRYLESS_CRC 1
#endif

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

uint32_t TableCrc(uint32_t crc, const uint8_t *bytes, size_t size)
{
    const Tables &t = TheTables();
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
    return crc;
}

#ifdef LIVRIX_CARRYLESS_CRC
// Folding with carry-less multiplication (Intel's method for generic polynomials with PCLMULQDQ):
// four 128-bit lanes are each multiplied forward by x^512 modulo the polynomial and added to the next
// 64 bytes, then folded into one lane, reduced to 64 and 32 bits, and finished with a Barrett
// reduction. The constants are those powers of x modulo 0x104C11DB7, bit-reflected, and the
// polynomial's quotient for the reduction. About ten times the speed of the tables.
__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// `size` is at least 64 and a multiple of 16; crc is the running (inverted) state.
__attribute__((target("pclmul,sse4.1"))) uint32_t CarrylessCrc(uint32_t crc, const uint8_t *p, size_t size)
{
    const __m128i fold512 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i fold128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i fold64 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    auto load = [](const uint8_t *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); };

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x1 = Fold(x1, fold512, load(p));
        x2 = Fold(x2, fold512, load(p + 16));
        x3 = Fold(x3, fold512, load(p + 32));
        x4 = Fold(x4, fold512, load(p + 48));
    }
    x1 = Fold(x1, fold128, x2);
    x1 = Fold(x1, fold128, x3);
    x1 = Fold(x1, fold128, x4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = Fold(x1, fold128, load(p));

    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(fold128, x1, 0x01)); // 128 -> 64
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00),
                       _mm_srli_si128(x1, 4)); // 64 -> 32, as the remainder's top half
    const __m128i kept = x1;
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, kept), 1));
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

} // namespace

uint32_t Crc32(uint32_t crc, const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    crc = ~crc;
#ifdef LIVRIX_CARRYLESS_CRC
    if (size >= 64 && HasCarrylessMultiply()) {
        const size_t folded = size & ~size_t(15);
        crc = CarrylessCrc(crc, bytes, folded);
        bytes += folded;
        size -= folded;
    }
#endif
    return ~TableCrc(crc, bytes, size);
}

} // namespace imagefiles

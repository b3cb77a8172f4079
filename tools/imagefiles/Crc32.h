#pragma once
// CRC-32 as zlib, PNG and Ethernet use it (reflected polynomial 0xEDB88320, start and final xor
// 0xFFFFFFFF); the check value of "123456789" is 0xCBF43926.

#include <cstddef>
#include <cstdint>

namespace imagefiles {

// Continues a running CRC; start with crc = 0.
uint32_t Crc32(uint32_t crc, const void *data, size_t size);

} // namespace imagefiles

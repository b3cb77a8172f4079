#pragma once
// Little-endian numbers inside file headers (both file types store them so), and the two ends that
// picture files are read from and written to.

#include <cstddef>
#include <cstdint>

namespace imagefiles {

// The whole content of a source file, wherever it lies.
struct ByteView {
    const uint8_t *data = nullptr;
    size_t size = 0;
    const uint8_t &operator[](size_t i) const { return data[i]; }
};

// Where the bytes of a file being written go, in order; raises ImageFileError when they cannot.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void *data, size_t size) = 0;
};

inline uint16_t Get16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t *p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t GetSigned32(const uint8_t *p)
{
    return int32_t(Get32(p));
}

inline void Put16(uint8_t *p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
inline void Put32(uint8_t *p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

} // namespace imagefiles

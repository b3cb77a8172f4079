#pragma once
// Windows bitmaps: reading the common variants, writing 8-bit paletted or 24-bit ones.

#include "Bytes.h"
#include "FileIo.h"
#include "Picture.h"

#include <string>
#include <vector>

namespace imagefiles {

// Decodes a whole bitmap file: 1, 4 and 8 bits a pixel with a palette (uncompressed or run-length
// encoded), 16 and 32 bits with or without colour masks, and 24 bits; rows bottom-up or top-down.
// An alpha channel is dropped. `name` appears in the messages of the errors it raises.
Picture ReadBmp(ByteView bytes, const std::string &name);

// Writes an 8-bit bitmap with the picture's palette, or a 24-bit one for a true-colour picture.
void WriteBmp(const Picture &picture, OutputFile &out);

// The largest bitmap worth reading within the caps (32 bits a pixel plus generous headers).
uint64_t MaxBmpFileBytes();

} // namespace imagefiles

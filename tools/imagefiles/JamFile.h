#pragma once
// The JAM container of this system (see docs/jam-format.md).

#include "Bytes.h"
#include "FileIo.h"
#include "Picture.h"

#include <string>
#include <vector>

namespace imagefiles {

constexpr size_t kJamHeaderBytes = 20;
constexpr size_t kJamChecksumBytes = 4;
constexpr uint16_t kJamVersion = 1;

// Decodes a whole JAM file; `name` appears in the messages of the errors it raises.
Picture ReadJam(ByteView bytes, const std::string &name);

void WriteJam(const Picture &picture, OutputFile &out);

// The largest JAM file that the caps allow, so a reader can refuse larger files unread.
uint64_t MaxJamFileBytes();

} // namespace imagefiles

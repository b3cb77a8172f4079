#pragma once
// Bitmap files read whole and written new, for a program that judges and copies a user's bitmap:
// reading takes the bytes once (a file that changes afterwards cannot pull them away, as a mapping's
// could), and writing creates a file that takes no other file's place.

#include "Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imagefiles {

// The bytes of the regular file at `path` (a link to one counts); raises ImageFileError, naming
// `path`, for a file that cannot be read or is larger than maxBytes.
std::vector<uint8_t> ReadWholeFile(const std::string &path, uint64_t maxBytes);

// What tells one state of a regular file from another: a rewrite, a replacement or a touch changes it.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};
// The stamp of the regular file at `path` (a link to one counts); none for anything else.
std::optional<FileStamp> StampOf(const std::string &path);

// Collects what is written, in memory.
class MemorySink : public ByteSink {
public:
    void Write(const void *data, size_t size) override;
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Creates the file at `path` with `bytes`. Refuses, without touching anything, when any entry (a
// dangling link too) has that name; a failed write removes the file it created. Raises
// ImageFileError naming `path`.
void WriteNewFile(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace imagefiles

#pragma once
// Bitmap files read and written by a program that judges and copies a user's bitmap: read whole or
// row by row through a small buffer, never mapped (a file that changes meanwhile cannot pull its
// bytes away, as a mapping's could), and written as a new file that takes no other file's place.

#include "BmpFile.h"
#include "Bytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace imagefiles {

// Memory straight from the system, handed over whole at once instead of one page fault at a time.
// Holds a file read whole, or the pixels of a picture made here; it never moves, so rows may be
// borrowed from it.
class SystemMemory {
public:
    SystemMemory() = default;
    // Room for `capacity` bytes; raises ImageFileError when there is no memory for them.
    explicit SystemMemory(size_t capacity);
    ~SystemMemory();
    SystemMemory(SystemMemory &&other) noexcept;
    SystemMemory &operator=(SystemMemory &&other) noexcept;
    SystemMemory(const SystemMemory &) = delete;
    SystemMemory &operator=(const SystemMemory &) = delete;

    ByteView View() const { return ByteView{data_, size_}; }
    size_t Size() const { return size_; }
    uint8_t *Data() { return data_; }
    void SetSize(size_t size) { size_ = size; }

private:
    void Release();
    uint8_t *data_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// The bytes of the regular file at `path` (a link to one counts); raises ImageFileError, naming
// `path`, for a file that cannot be read or is larger than maxBytes.
SystemMemory ReadWholeFile(const std::string &path, uint64_t maxBytes);

// A bitmap file read row by row: its headers first, then its stored rows in order, a few at a time
// through one buffer, so that a picture of tens of megabytes needs no memory for its file. Raises
// ImageFileError naming the path for a file that cannot be opened or read, is no regular file or
// is larger than any bitmap within the size rule.
class BitmapFile {
public:
    explicit BitmapFile(const std::string &path);
    ~BitmapFile();
    BitmapFile(const BitmapFile &) = delete;
    BitmapFile &operator=(const BitmapFile &) = delete;

    // Reads the headers (errors name `name`).
    BmpLayout Layout(const std::string &name);
    // Tells `row` each stored row of an uncompressed bitmap with its place counted from the top;
    // raises ImageFileError (naming `name`) when the file ends before its rows do.
    void Rows(const BmpLayout &layout, const std::string &name,
              const std::function<void(const uint8_t *row, uint32_t y)> &row);

private:
    size_t ReadAt(uint64_t offset, uint8_t *into, size_t bytes);

    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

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

// A file that takes no other file's place: created at once, refused without touching anything when
// any entry (a dangling link too) has the name, written through a buffer, and removed again unless
// Commit succeeds. Raises ImageFileError naming the path.
class NewFile : public ByteSink {
public:
    explicit NewFile(std::string path);
    ~NewFile() override;
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    void Write(const void *data, size_t size) override;
    // Writes what the buffer still holds and closes the file.
    void Commit();

private:
    void Flush();
    [[noreturn]] void Fail(const char *what, int error);

    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};

} // namespace imagefiles

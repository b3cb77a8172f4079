#pragma once
// Reading a whole source file and writing a destination that appears only once it is complete.

#include "Bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagefiles {

// A regular file mapped read-only into memory for as long as the object lives, so that rows can be
// used where they lie instead of being copied. Refuses files larger than maxBytes unread.
class MappedFile {
public:
    MappedFile(const std::string &path, uint64_t maxBytes);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const uint8_t *Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// Called when the mapped source changes under the program's feet (another program cuts it short):
// the memory behind its end is gone. Set up once, before anything is mapped, it reports the failure on
// one line, removes the unfinished destination and ends the program.
void HandleVanishingSource(const char *programName);

// True when something (a file, a directory, a link, even a dangling one) has this name.
bool NameExists(const std::string &path);

// The message for a destination that exists and is not to be replaced. Most who read it started the
// converter from Livrix, where the check box does what "-y" does on the command line.
std::string AlreadyExists(const std::string &destination);

// Collects the bytes of a new file in a hidden temporary file beside the destination and puts it in
// the destination's place only on Commit, so a failure at any point leaves the destination as it was.
// Without `replace`, Commit refuses (atomically) to take the place of an existing file.
class OutputFile : public ByteSink {
public:
    OutputFile(std::string destination, bool replace);
    ~OutputFile() override;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void Write(const void *data, size_t size) override;
    void Commit();

private:
    void Flush();
    void WriteThrough(const uint8_t *data, size_t size);
    [[noreturn]] void Fail(const std::string &what, int error) const;

    std::string destination_;
    std::string temporary_;
    bool replace_;
    int fd_ = -1;
    bool committed_ = false;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};

} // namespace imagefiles

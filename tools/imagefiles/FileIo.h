#pragma once
// Reading a whole source file and writing a destination that appears only once it is complete.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagefiles {

// Reads a regular file whole. Refuses files larger than maxBytes before reading them.
std::vector<uint8_t> ReadWholeFile(const std::string &path, uint64_t maxBytes);

// True when something (a file, a directory, a link, even a dangling one) has this name.
bool NameExists(const std::string &path);

// Collects the bytes of a new file in a hidden temporary file beside the destination and puts it in
// the destination's place only on Commit, so a failure at any point leaves the destination as it was.
// Without `replace`, Commit refuses (atomically) to take the place of an existing file.
class OutputFile {
public:
    OutputFile(std::string destination, bool replace);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void Write(const void *data, size_t size);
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

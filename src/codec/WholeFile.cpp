#include "WholeFile.h"

#include "Picture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagefiles {

namespace {

[[noreturn]] void Fail(const std::string &path, const char *what, int error)
{
    throw ImageFileError(path + ": " + what + " (" + std::strerror(error) + ")");
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return fd_; }
    // Closes now and tells whether the data reached the file system.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

std::vector<uint8_t> ReadWholeFile(const std::string &path, uint64_t maxBytes)
{
    // Non-blocking, so that a FIFO under the name cannot hold the program up in open().
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0)
        Fail(path, "cannot be opened", errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        Fail(path, "cannot be read", errno);
    if (!S_ISREG(info.st_mode))
        throw ImageFileError(path + ": not a regular file");
    if (uint64_t(info.st_size) > maxBytes)
        throw ImageFileError(path + ": too large to be a bitmap within the size rule (" +
                             std::to_string(info.st_size) + " bytes)");
    std::vector<uint8_t> bytes(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(path, "cannot be read", errno);
        if (got == 0)
            break; // cut short meanwhile: what it still holds is what is judged
        done += size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<FileStamp> StampOf(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    constexpr int64_t kNs = 1000000000;
    return FileStamp{uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size),
                     int64_t(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec,
                     int64_t(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec};
}

void MemorySink::Write(const void *data, size_t size)
{
    const auto *first = static_cast<const uint8_t *>(data);
    bytes_.insert(bytes_.end(), first, first + size);
}

void WriteNewFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // O_EXCL with O_CREAT refuses any existing entry, a link (dangling or not) included.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.Get() < 0)
        Fail(path, "cannot be created", errno);
    size_t done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t put = ::write(file.Get(), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno != EINTR)
            error = errno;
        else if (put > 0)
            done += size_t(put);
    }
    if (error == 0 && !file.Close())
        error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        Fail(path, "cannot be written", error);
    }
}

} // namespace imagefiles

/*
 * Reads a regular file into anonymous memory, takes stamps of files, and writes new files through
 * a buffer. A read opens the file, checks its kind and size on the open descriptor, then fills a
 * SystemMemory block that unmaps itself when destroyed. A NewFile creates its entry on
 * construction, gathers bytes in Write and passes them on in Flush. Commit must come last: a
 * NewFile destroyed without a successful one removes the file it created.
 */
#include "WholeFile.h"

#include "Picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagefiles {

namespace {

// Takes the error code as an argument, so errno is read before building the message can change it.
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

SystemMemory ReadWholeFile(const std::string &path, uint64_t maxBytes)
{
    // Non-blocking, so that a FIFO under the name cannot hold the program up in open().
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0)
        Fail(path, "cannot be opened", errno);
    struct stat info {};
    // Asks the open descriptor, not the path, so the checks and the reads concern the same file
    // even if the name is replaced meanwhile.
    if (::fstat(file.Get(), &info) != 0)
        Fail(path, "cannot be read", errno);
    if (!S_ISREG(info.st_mode))
        throw ImageFileError(path + ": not a regular file");
    if (uint64_t(info.st_size) > maxBytes)
        throw ImageFileError(path + ": too large to be a bitmap within the size rule (" +
                             std::to_string(info.st_size) + " bytes)");
    const size_t size = size_t(info.st_size);
    SystemMemory bytes(size);
    size_t done = 0;
    // A read may return fewer bytes than asked, so this goes on until the size seen by fstat is
    // reached; bytes appended later are left out.
    while (done < size) {
        const ssize_t got = ::read(file.Get(), bytes.Data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(path, "cannot be read", errno);
        if (got == 0)
            break; // cut short meanwhile: what it still holds is what is judged
        done += size_t(got);
    }
    bytes.SetSize(done);
    return bytes;
}

// A capacity of 0 becomes 1, since mmap refuses an empty mapping; an empty file thus still gets a
// valid block.
SystemMemory::SystemMemory(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity)
{
    void *base = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw ImageFileError("not enough memory for a bitmap of " + std::to_string(capacity) + " bytes");
    ::madvise(base, capacity_, MADV_HUGEPAGE);
    data_ = static_cast<uint8_t *>(base);
}

SystemMemory::~SystemMemory()
{
    Release();
}

SystemMemory::SystemMemory(SystemMemory &&other) noexcept
    : data_(other.data_), capacity_(other.capacity_), size_(other.size_)
{
    // The source gives up the pointer, so its destructor unmaps nothing.
    other.data_ = nullptr;
    other.capacity_ = other.size_ = 0;
}

SystemMemory &SystemMemory::operator=(SystemMemory &&other) noexcept
{
    if (this != &other) {
        Release();
        data_ = other.data_;
        capacity_ = other.capacity_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.capacity_ = other.size_ = 0;
    }
    return *this;
}

void SystemMemory::Release()
{
    if (data_ != nullptr)
        ::munmap(data_, capacity_);
    data_ = nullptr;
}

std::optional<FileStamp> StampOf(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Whole seconds and the rest become one count: 2 s and 5 ns give 2000000005.
    constexpr int64_t kNs = 1000000000;
    return FileStamp{uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size),
                     int64_t(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec,
                     int64_t(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec};
}

NewFile::NewFile(std::string path) : path_(std::move(path)), buffer_(size_t(1) << 20)
{
    // O_EXCL with O_CREAT refuses any existing entry, a link (dangling or not) included.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Throwing here means the destructor never runs, so an entry that already had this name is not
    // unlinked.
    if (fd_ < 0)
        imagefiles::Fail(path_, "cannot be created", errno);
}

NewFile::~NewFile()
{
    if (committed_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(path_.c_str());
}

void NewFile::Write(const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
        // A full buffer is flushed only when more bytes arrive. Writing 1.5 MiB to an empty 1 MiB
        // buffer copies 1 MiB, flushes it, and leaves 0.5 MiB for Commit.
        if (used_ == buffer_.size())
            Flush();
        const size_t part = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes, part);
        used_ += part;
        bytes += part;
        size -= part;
    }
}

void NewFile::Flush()
{
    size_t done = 0;
    while (done < used_) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, used_ - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            Fail("cannot be written", errno);
        done += size_t(put);
    }
    used_ = 0;
}

void NewFile::Commit()
{
    Flush();
    const int fd = fd_;
    // Cleared before close, so that the destructor does not close the descriptor again if this one
    // fails.
    fd_ = -1;
    if (::close(fd) != 0)
        Fail("cannot be written", errno);
    // Set only after the flush and close succeed; an exception before this leaves the destructor
    // to remove the partial file.
    committed_ = true;
}

void NewFile::Fail(const char *what, int error)
{
    imagefiles::Fail(path_, what, error);
}

} // namespace imagefiles

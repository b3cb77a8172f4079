/*
 * Wraps POSIX file calls and anonymous memory so that each descriptor and mapping has one owner,
 * and failures surface as ImageFileError. ReadWholeFile fills a SystemMemory in one go, while a
 * BitmapFile keeps its descriptor open: Layout must come first, since Rows needs the layout it
 * returns. NewFile gathers output in a buffer that Flush empties, and its destructor removes the
 * file unless Commit got to its end. Reads and writes go on after partial transfers and
 * interrupting signals.
 */
#include "BitmapFiles.h"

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

// Takes the error number as an argument so that a caller can save errno before a cleanup call
// overwrites it.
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
    if (::fstat(file.Get(), &info) != 0)
        Fail(path, "cannot be read", errno);
    if (!S_ISREG(info.st_mode))
        throw ImageFileError(path + ": not a regular file");
    // Checked before anything is allocated, so maxBytes also bounds the memory taken here.
    if (uint64_t(info.st_size) > maxBytes)
        throw ImageFileError(path + ": too large to be a bitmap within the size rule (" +
                             std::to_string(info.st_size) + " bytes)");
    const size_t size = size_t(info.st_size);
    SystemMemory bytes(size);
    // Reads no further than the size fstat gave, so a file that grows meanwhile is cut at that
    // size.
    size_t done = 0;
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

// mmap refuses a length of 0, so an empty file still gets one byte of capacity. size_ stays 0
// until SetSize is called, and View shows nothing before that.
SystemMemory::SystemMemory(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity)
{
    // Filled in by the system at once rather than page by page as it is first touched.
    void *base =
        ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (base == MAP_FAILED)
        throw ImageFileError("not enough memory for a bitmap of " + std::to_string(capacity) + " bytes");
    data_ = static_cast<uint8_t *>(base);
}

SystemMemory::~SystemMemory()
{
    Release();
}

// The source must give up its pointer, or both destructors would unmap the same memory. The
// mapping keeps its address, so rows borrowed from it stay valid under the new owner.
SystemMemory::SystemMemory(SystemMemory &&other) noexcept
    : data_(other.data_), capacity_(other.capacity_), size_(other.size_)
{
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

// Clears only the pointer, which makes a second call harmless; move assignment sets the two sizes
// itself.
void SystemMemory::Release()
{
    if (data_ != nullptr)
        ::munmap(data_, capacity_);
    data_ = nullptr;
}

// A constructor that throws never runs its destructor, so each failure after open closes the
// descriptor by hand.
BitmapFile::BitmapFile(const std::string &path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        Fail(path, "cannot be opened", errno);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        Fail(path, "cannot be read", error);
    }
    size_ = uint64_t(info.st_size);
    if (!S_ISREG(info.st_mode) || size_ > MaxBmpFileBytes()) {
        ::close(fd_);
        throw ImageFileError(path + (S_ISREG(info.st_mode) ? ": too large to be a bitmap within the size rule"
                                                           : ": not a regular file"));
    }
}

BitmapFile::~BitmapFile()
{
    ::close(fd_);
}

// Returns fewer bytes than asked only when the file ends first; Layout then judges what it got,
// while Rows raises an error. pread leaves the file position alone, so calls do not depend on each
// other's order.
size_t BitmapFile::ReadAt(uint64_t offset, uint8_t *into, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd_, into + done, bytes - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(path_, "cannot be read", errno);
        if (got == 0)
            break;
        done += size_t(got);
    }
    return done;
}

BmpLayout BitmapFile::Layout(const std::string &name)
{
    // The first bytes hold the headers and the palette of any common bitmap; a file whose pixels
    // start further on is read up to them.
    constexpr uint64_t kFirstBytes = uint64_t(64) << 10;
    std::vector<uint8_t> headers(size_t(std::min(size_, kFirstBytes)));
    headers.resize(ReadAt(0, headers.data(), headers.size()));
    if (headers.size() >= 14) {
        const uint64_t pixels = Get32(headers.data() + 10);
        // With pixels at 70000 in a file of 200000 bytes, the first 65536 bytes are kept and 4464
        // more are read behind them. An offset at or past the end of the file is not followed,
        // which keeps the buffer within the file's size; ReadBmpLayout refuses it.
        if (pixels > headers.size() && pixels < size_) {
            const size_t had = headers.size();
            headers.resize(size_t(pixels));
            headers.resize(had + ReadAt(had, headers.data() + had, headers.size() - had));
        }
    }
    return ReadBmpLayout(ByteView{headers.data(), headers.size()}, size_, name, CheckDimensions);
}

void BitmapFile::Rows(const BmpLayout &layout, const std::string &name,
                      const std::function<void(const uint8_t *row, uint32_t y)> &row)
{
    // A 24-bit picture of 1000 x 1000 has a stride of 3000, so 349 rows fit in 1048576 bytes and
    // the reads take 349, 349 and 302 rows. A row longer than that is still read whole, one at a
    // time.
    const uint64_t stride = BmpRowStride(layout);
    // About a megabyte at a time: it stays in the processor's cache between reading and judging.
    const uint32_t perRead =
        uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(layout.height, (1u << 20) / stride)));
    std::vector<uint8_t> buffer(size_t(perRead * stride));
    for (uint32_t line = 0; line < layout.height; line += perRead) {
        const uint32_t lines = std::min(perRead, layout.height - line);
        const size_t wanted = size_t(lines * stride);
        if (ReadAt(layout.pixelOffset + line * stride, buffer.data(), wanted) != wanted)
            throw ImageFileError(name + ": truncated bitmap (cut short while it was read)");
        for (uint32_t i = 0; i < lines; ++i) {
            const uint32_t stored = line + i;
            // Bottom-up files store the lowest row first: with a height of 480, stored row 0 is
            // told as y 479. The pointer is good only during the call, as the next read overwrites
            // the buffer.
            row(buffer.data() + i * stride, layout.topDown ? stored : layout.height - 1 - stored);
        }
    }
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

// When the name is taken the constructor throws, so the destructor does not run and the existing
// entry is not unlinked.
NewFile::NewFile(std::string path) : path_(std::move(path)), buffer_(size_t(1) << 20)
{
    // O_EXCL with O_CREAT refuses any existing entry, a link (dangling or not) included.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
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

// Flushes only when more bytes arrive for a full buffer, so the last part stays in memory until
// Commit.
void NewFile::Write(const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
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

// fd_ is cleared before close so that the destructor cannot close the same number again. close may
// report a write error that was held back, so committed_ is set only after it succeeds; otherwise
// the destructor deletes the file.
void NewFile::Commit()
{
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail("cannot be written", errno);
    committed_ = true;
}

void NewFile::Fail(const char *what, int error)
{
    imagefiles::Fail(path_, what, error);
}

} // namespace imagefiles

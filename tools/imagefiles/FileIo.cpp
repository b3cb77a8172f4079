/*
 * Maps a source file into memory and builds a destination under a temporary name until it is
 * complete. Bytes given to an output object collect in its buffer, go to the temporary file when
 * that fills, and take the destination's name in the final commit. If the commit is never reached,
 * the destructor deletes the temporary file. A SIGBUS handler covers the case where destructors
 * cannot run, so the path of the temporary file is also kept in a static array that the handler
 * reads.
 */
#include "FileIo.h"

#include "Picture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagefiles {

namespace {

std::string SystemMessage(int error)
{
    return std::strerror(error);
}

std::string DirectoryOf(const std::string &path)
{
    // "cars/a.bmp" gives "cars", "a.bmp" gives "." and "/a.bmp" gives "/".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The new file gets the permissions of any file a program creates (0666 less the umask), not the
// private ones of a temporary file.
void GiveUsualPermissions(int fd)
{
    // The mask can be read only by setting it, so it is zeroed and put straight back. A mask of
    // 022 gives the file mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

} // namespace

MappedFile::MappedFile(const std::string &path, uint64_t maxBytes)
{
    // Non-blocking, so that a FIFO given as the source is refused below instead of waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw ImageFileError(path + ": cannot open: " + SystemMessage(errno));
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string reason = S_ISDIR(info.st_mode) ? SystemMessage(EISDIR) : "not a regular file";
        close(fd);
        throw ImageFileError(path + ": cannot read: " + reason);
    }
    if (uint64_t(info.st_size) > maxBytes) {
        close(fd);
        throw ImageFileError(path + ": the file is too large (" + std::to_string(info.st_size) + " bytes)");
    }
    size_ = size_t(info.st_size);
    // mmap refuses a length of zero, so an empty file keeps a null data pointer and size 0.
    if (size_ > 0) {
        // Every page is read exactly once, front to back; fault them all in at once.
        void *mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped == MAP_FAILED) {
            // Saved first, because close may change errno.
            const int error = errno;
            close(fd);
            throw ImageFileError(path + ": cannot read: " + SystemMessage(error));
        }
        data_ = static_cast<const uint8_t *>(mapped);
    }
    // The mapping stays valid without the descriptor.
    close(fd);
}

MappedFile::~MappedFile()
{
    if (data_ != nullptr)
        munmap(const_cast<uint8_t *>(data_), size_);
}

namespace {

// What the signal handler needs, kept where it can reach it without allocating.
const char *vanishingProgramName = "";
char unfinishedDestination[4096] = "";

void WriteText(const char *text)
{
    (void)!write(STDERR_FILENO, text, std::strlen(text));
}

void OnVanishingSource(int)
{
    WriteText(vanishingProgramName);
    WriteText(": the source file was cut short while it was read\n");
    if (unfinishedDestination[0] != '\0')
        unlink(unfinishedDestination);
    // Ends at once without running destructors, which is why the temporary file is unlinked above.
    _exit(1);
}

} // namespace

void HandleVanishingSource(const char *programName)
{
    // Only the pointer is kept, so the string must last as long as the handler may run.
    vanishingProgramName = programName;
    struct sigaction action {};
    action.sa_handler = OnVanishingSource;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}

bool NameExists(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string AlreadyExists(const std::string &destination)
{
    return destination +
           ": already exists (to replace it, tick \"Overwrite Existing Files\" in Livrix, or add -y)";
}

OutputFile::OutputFile(std::string destination, bool replace)
    : destination_(std::move(destination)), replace_(replace), buffer_(size_t(1) << 20)
{
    if (destination_.empty() || destination_.back() == '/')
        throw ImageFileError("'" + destination_ + "' names no file");
    if (!replace_ && NameExists(destination_))
        throw ImageFileError(AlreadyExists(destination_));
    // Being in the destination's own directory keeps both names on one file system, which rename
    // and link require.
    temporary_ = DirectoryOf(destination_) + "/.varnex-XXXXXX";
    fd_ = mkostemp(&temporary_[0], O_CLOEXEC);
    if (fd_ < 0)
        throw ImageFileError(destination_ + ": cannot write: " + SystemMessage(errno));
    GiveUsualPermissions(fd_);
    // A path that does not fit with its terminator is not recorded, and the handler then leaves
    // that file alone.
    if (temporary_.size() < sizeof unfinishedDestination)
        std::memcpy(unfinishedDestination, temporary_.c_str(), temporary_.size() + 1);
}

OutputFile::~OutputFile()
{
    unfinishedDestination[0] = '\0';
    if (fd_ >= 0)
        close(fd_);
    if (!committed_)
        unlink(temporary_.c_str());
}

void OutputFile::Write(const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    // With 1,048,000 bytes held, 1,000 more would pass the 1,048,576 limit, so the buffer is
    // flushed and the new bytes start it afresh. A block as large as the buffer skips the copy;
    // flushing first keeps the bytes in order.
    if (used_ + size > buffer_.size()) {
        Flush();
        if (size >= buffer_.size()) {
            WriteThrough(bytes, size);
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, bytes, size);
    used_ += size;
}

void OutputFile::Flush()
{
    WriteThrough(buffer_.data(), used_);
    used_ = 0;
}

void OutputFile::WriteThrough(const uint8_t *data, size_t size)
{
    // write may take only part of the data, so the loop goes on from where it stopped. A signal's
    // interruption is retried, and a result of zero is reported as a full disk.
    while (size > 0) {
        const ssize_t written = write(fd_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fail("cannot write", written < 0 ? errno : ENOSPC);
        data += written;
        size -= size_t(written);
    }
}

void OutputFile::Commit()
{
    Flush();
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the same descriptor again if this
    // fails.
    fd_ = -1;
    if (close(fd) != 0)
        Fail("cannot write", errno);
    if (replace_) {
        if (rename(temporary_.c_str(), destination_.c_str()) != 0)
            Fail("cannot write", errno);
    } else if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_NOREPLACE) !=
               0) {
        int error = errno;
        // Some file systems know no atomic "rename unless it exists"; a hard link gives the same promise.
        if (error == EINVAL || error == ENOSYS) {
            // link fails with EEXIST when the name is taken, which the check below reports. On
            // success the file has two names, and the temporary one is removed.
            error = link(temporary_.c_str(), destination_.c_str()) == 0 ? 0 : errno;
            if (error == 0)
                unlink(temporary_.c_str());
        }
        if (error == EEXIST)
            throw ImageFileError(AlreadyExists(destination_));
        if (error != 0)
            Fail("cannot write", error);
    }
    // Reached only when every step succeeded; after an exception the destructor still removes the
    // temporary file.
    committed_ = true;
}

void OutputFile::Fail(const std::string &what, int error) const
{
    throw ImageFileError(destination_ + ": " + what + ": " + SystemMessage(error));
}

} // namespace imagefiles

#include "file_mapping.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelpack {

#ifdef _WIN32

namespace {

std::string lastErrorText(const char* what)
{
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser()
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

}  // namespace

FileMapping::Result FileMapping::map(const std::filesystem::path& path, std::string& error)
{
    // Others may go on reading the archive; Windows itself keeps a mapped
    // file from being cut shorter while the view exists.
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        error = lastErrorText("cannot open the archive");
        return Result::Failed;
    }
    if (GetFileType(file.handle) != FILE_TYPE_DISK)
        return Result::NotAFile;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size)) {
        error = lastErrorText("cannot read the archive's size");
        return Result::Failed;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    if (size_ == 0)
        return Result::Mapped;  // an empty file cannot be mapped, and needs not be
    HandleCloser mapping{CreateFileMappingW(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr)};
    if (mapping.handle == nullptr) {
        error = lastErrorText("cannot map the archive");
        return Result::Failed;
    }
    // The view keeps the mapping alive after both handles are closed.
    data_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping.handle, FILE_MAP_READ, 0, 0, 0));
    if (data_ == nullptr) {
        error = lastErrorText("cannot map the archive into memory");
        return Result::Failed;
    }
    return Result::Mapped;
}

FileMapping::~FileMapping()
{
    if (data_ != nullptr)
        UnmapViewOfFile(data_);
}

// Windows trims a process's working set of mapped pages by itself when
// memory is wanted; there is nothing to hand back.
void FileMapping::releaseBefore(std::uint64_t) {}

#else

namespace {

// A mapped file that another program cuts shorter while it is read faults
// on the pages past its new end. Say so instead of dying without a word.
void onBusError(int)
{
    static const char kMessage[] = "kelpack: the archive became shorter while it was read\n";
    const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    _exit(2);
}

void catchBusErrors()
{
    struct sigaction action {};
    action.sa_handler = onBusError;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

FileMapping::Result FileMapping::map(const std::filesystem::path& path, std::string& error)
{
    errno = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open the archive: ") + std::strerror(errno);
        return Result::Failed;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Result::NotAFile;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    if (size_ == 0) {
        close(fd);
        return Result::Mapped;  // mmap refuses an empty length
    }
    void* bytes = mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapErrno = errno;
    close(fd);  // the mapping keeps the file
    if (bytes == MAP_FAILED) {
        error = std::string("cannot map the archive: ") + std::strerror(mapErrno);
        return Result::Failed;
    }
    catchBusErrors();
    // The reader goes front to back: read ahead generously.
    madvise(bytes, static_cast<std::size_t>(size_), MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(bytes);
    return Result::Mapped;
}

FileMapping::~FileMapping()
{
    if (data_ != nullptr)
        munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
}

void FileMapping::releaseBefore(std::uint64_t offset)
{
    if (data_ == nullptr)
        return;
    static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    if (offset > size_)
        offset = size_;
    const std::uint64_t end = offset / page * page;
    // Only in steps worth a system call.
    if (end < released_ + (std::uint64_t{1} << 22))
        return;
    madvise(const_cast<std::uint8_t*>(data_ + released_), static_cast<std::size_t>(end - released_),
            MADV_DONTNEED);
    released_ = end;
}

#endif

}  // namespace kelpack

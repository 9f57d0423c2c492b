#include "source_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kelpack {

namespace {

#ifdef _WIN32
using FileStat = struct _stat64;
int openForReading(const std::filesystem::path& path)
{
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
}
int statOf(int fd, FileStat& st) { return _fstat64(fd, &st); }
long long readSome(int fd, std::uint8_t* into, std::size_t count)
{
    const unsigned chunk = count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
    return _read(fd, into, chunk);
}
void closeFile(int fd) { _close(fd); }
bool isRegular(const FileStat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool sameVersion(const FileStat& a, const FileStat& b)
{
    return a.st_size == b.st_size && a.st_mtime == b.st_mtime;
}
#else
using FileStat = struct stat;
int openForReading(const std::filesystem::path& path)
{
    // Not blocking: should the path have become a pipe since the walk, the
    // open returns at once and the check below refuses it.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
int statOf(int fd, FileStat& st) { return ::fstat(fd, &st); }
long long readSome(int fd, std::uint8_t* into, std::size_t count)
{
    const std::size_t chunk = count > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : count;
    return ::read(fd, into, chunk);
}
void closeFile(int fd) { ::close(fd); }
bool isRegular(const FileStat& st) { return S_ISREG(st.st_mode); }
bool sameVersion(const FileStat& a, const FileStat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
#endif

// Reads until `count` bytes are in or the file ends; the number read, or -1.
long long readFully(int fd, std::uint8_t* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const long long got = readSome(fd, into + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

bool readOpened(int fd, std::uint64_t expectedSize, std::vector<std::uint8_t>& data,
                std::string& problem)
{
    FileStat before{};
    if (statOf(fd, before) != 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (!isRegular(before)) {
        problem = "is no longer a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(before.st_size) != expectedSize) {
        problem = "changed size since it was found (" + sizeText(expectedSize) + ", now " +
                  sizeText(static_cast<std::uint64_t>(before.st_size)) + ")";
        return false;
    }
    data.resize(static_cast<std::size_t>(expectedSize));
    const long long got = readFully(fd, data.data(), data.size());
    if (got < 0) {
        problem = std::string("read failed: ") + std::strerror(errno);
        return false;
    }
    if (static_cast<std::uint64_t>(got) < expectedSize) {
        problem = "shrank while it was read (" + sizeText(expectedSize) + " expected, " +
                  sizeText(static_cast<std::uint64_t>(got)) + " there)";
        return false;
    }
    std::uint8_t beyond = 0;
    const long long more = readFully(fd, &beyond, 1);
    if (more != 0) {
        problem = more > 0 ? "grew while it was read (more than " + sizeText(expectedSize) + ")"
                           : std::string("read failed: ") + std::strerror(errno);
        return false;
    }
    FileStat after{};
    if (statOf(fd, after) != 0 || !sameVersion(before, after)) {
        problem = "changed while it was read";
        return false;
    }
    return true;
}

}  // namespace

bool readWholeFile(const std::filesystem::path& path, std::uint64_t expectedSize,
                   std::vector<std::uint8_t>& data, std::string& problem)
{
    const int fd = openForReading(path);
    if (fd < 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    const bool whole = readOpened(fd, expectedSize, data, problem);
    closeFile(fd);
    if (!whole) {
        data.clear();
        data.shrink_to_fit();
    }
    return whole;
}

bool isReadOnlyFile(const std::filesystem::path& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
#endif
}

}  // namespace kelpack

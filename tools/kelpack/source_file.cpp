/*
 * Reads a file through one descriptor and holds it to the size an earlier walk saw. open() checks
 * type and size and keeps the size and modification time; read() then moves through the bytes, and
 * finish() probes for a byte past the end and compares size and time again. checkEnds() probes the
 * two ends instead of reading what lies between. These calls share the descriptor and its file
 * position, so open() must succeed first and the pieces must be read in order. The helpers at the
 * top hide the platform differences.
 */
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
    // Without _O_BINARY the runtime would turn CR LF into LF, and the bytes read would fall short
    // of the size on disk.
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
}
int statOf(int fd, FileStat& st) { return _fstat64(fd, &st); }
long long readSome(int fd, std::uint8_t* into, std::size_t count)
{
    // _read returns an int, so a request is capped at 1 GiB to keep the result in range;
    // readFully() asks again for the rest.
    const unsigned chunk = count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
    return _read(fd, into, chunk);
}
void closeFile(int fd) { _close(fd); }
bool isRegular(const FileStat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
long long mtimeOf(const FileStat& st) { return static_cast<long long>(st.st_mtime); }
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
long long mtimeOf(const FileStat& st)
{
    // Nanoseconds, so that changes within one second can show: 5 s and 20 ns give 5000000020.
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
#endif

// Reads until `count` bytes are in or the file ends; the number read, or -1.
long long readFully(int fd, std::uint8_t* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const long long got = readSome(fd, into + done, count - done);
        // A signal interrupted the call before it delivered anything; `done` is unchanged, so the
        // same request is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // Only 0 means the end of the file. A call that returns fewer bytes than asked just leads
        // to another one.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

#ifdef _WIN32
long long seekTo(int fd, std::uint64_t offset)
{
    return _lseeki64(fd, static_cast<long long>(offset), SEEK_SET);
}
#else
long long seekTo(int fd, std::uint64_t offset)
{
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}
#endif

}  // namespace

SourceFile::~SourceFile() { close(); }

void SourceFile::close()
{
    if (fd_ >= 0)
        closeFile(fd_);
    fd_ = -1;
}

bool SourceFile::open(const std::filesystem::path& path, std::uint64_t expectedSize,
                      std::string& problem)
{
    // Reusing the object must not leak the earlier descriptor. The failure returns below leave fd_
    // open, for the next open() or the destructor to close.
    close();
    expected_ = expectedSize;
    done_ = 0;
    fd_ = openForReading(path);
    if (fd_ < 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // The status is taken from the open descriptor, not the path, so it describes the very file
    // that will be read even if the path is replaced meanwhile.
    FileStat before{};
    if (statOf(fd_, before) != 0) {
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
    size_ = static_cast<std::uint64_t>(before.st_size);
    mtime_ = mtimeOf(before);
    return true;
}

bool SourceFile::checkEnds(std::string& problem)
{
    std::uint8_t byte = 0;
    // An empty file has no last byte, and expected_ - 1 would wrap around to the largest 64-bit
    // value.
    if (expected_ != 0) {
        if (seekTo(fd_, expected_ - 1) < 0) {
            problem = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        const long long last = readFully(fd_, &byte, 1);
        if (last == 0) {
            problem =
                "shrank while it was read (" + sizeText(expected_) + " expected, fewer there)";
            return false;
        }
        if (last < 0) {
            problem = std::string("read failed: ") + std::strerror(errno);
            return false;
        }
    }
    if (expected_ != 0 && seekTo(fd_, expected_) < 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    // With 10 bytes expected, offset 9 had to yield a byte and offset 10 must yield none. For an
    // empty file this reads at offset 0, where open() left the position.
    const long long beyond = readFully(fd_, &byte, 1);
    if (beyond != 0) {
        problem = beyond > 0 ? "grew while it was read (more than " + sizeText(expected_) + ")"
                             : std::string("read failed: ") + std::strerror(errno);
        return false;
    }
    // Back to the start, so that read() can still follow on the same descriptor.
    if (seekTo(fd_, 0) < 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool SourceFile::read(std::uint8_t* into, std::size_t count, std::string& problem)
{
    const long long got = readFully(fd_, into, count);
    if (got < 0) {
        problem = std::string("read failed: ") + std::strerror(errno);
        return false;
    }
    // Summed over all calls, so that the message below gives the bytes found in the whole file,
    // not just in this piece.
    done_ += static_cast<std::uint64_t>(got);
    if (static_cast<std::size_t>(got) < count) {
        problem = "shrank while it was read (" + sizeText(expected_) + " expected, " +
                  sizeText(done_) + " there)";
        return false;
    }
    return true;
}

bool SourceFile::finish(std::string& problem)
{
    std::uint8_t beyond = 0;
    // Reads from where the last read() stopped, so the caller must have taken all the expected
    // bytes by then; any left over would be reported as growth.
    const long long more = readFully(fd_, &beyond, 1);
    if (more != 0) {
        problem = more > 0 ? "grew while it was read (more than " + sizeText(expected_) + ")"
                           : std::string("read failed: ") + std::strerror(errno);
        return false;
    }
    FileStat after{};
    // Catches a file rewritten in place at the same length, which the byte counts alone cannot
    // show.
    if (statOf(fd_, after) != 0 || static_cast<std::uint64_t>(after.st_size) != size_ ||
        mtimeOf(after) != mtime_) {
        problem = "changed while it was read";
        return false;
    }
    close();
    return true;
}

bool readWholeFile(const std::filesystem::path& path, std::uint64_t expectedSize,
                   std::vector<std::uint8_t>& data, std::string& problem)
{
    SourceFile file;
    data.resize(static_cast<std::size_t>(expectedSize));
    // The && chain stops at the first step that fails, so `problem` describes that one. With an
    // expected size of 0, read() asks for nothing and finish() still checks that nothing is there.
    const bool whole = file.open(path, expectedSize, problem) &&
                       file.read(data.data(), data.size(), problem) && file.finish(problem);
    if (!whole) {
        data.clear();
        data.shrink_to_fit();
    }
    return whole;
}

bool checkSourceFile(const std::filesystem::path& path, std::uint64_t expectedSize,
                     std::string& problem)
{
    SourceFile file;
    return file.open(path, expectedSize, problem) && file.checkEnds(problem);
}

bool isReadOnlyFile(const std::filesystem::path& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a failed query would
    // pass for read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
#endif
}

}  // namespace kelpack

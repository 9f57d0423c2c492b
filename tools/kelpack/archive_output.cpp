#include "archive_output.h"

#include <cerrno>
#include <cstring>

#include "interrupt_cleanup.h"
#include "random_name.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelpack {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;

fs::path folderOf(const fs::path& target)
{
    const fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

std::string systemMessage()
{
#ifdef _WIN32
    return std::system_category().message(static_cast<int>(GetLastError()));
#else
    return std::strerror(errno);
#endif
}

#ifndef _WIN32
// Writes all `count` bytes, at the file's position when `offset` is
// negative, else at `offset` (pwrite, which leaves the position alone).
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count, off_t offset,
              const std::string& name, std::string& error)
{
    std::size_t done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const std::size_t chunk = left > (1u << 30) ? (1u << 30) : left;
        const ssize_t written =
            offset < 0 ? ::write(fd, bytes + done, chunk)
                       : ::pwrite(fd, bytes + done, chunk, offset + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = name + ": write failed: " + std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}
#endif

}  // namespace

ArchiveOutput::~ArchiveOutput() { discard(); }

bool ArchiveOutput::checkTarget(std::string& error)
{
    const std::string name = target_.string();
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(target_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
            error = name + ": " + std::system_category().message(static_cast<int>(why));
            return false;
        }
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = name + ": a link; kelpack replaces only a regular file (name the file it "
                       "points to)";
        return false;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = name + ": a folder, not a regular file; kelpack replaces only a regular file";
        return false;
    } else {
        return true;
    }
#else
    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            error = name + ": " + std::strerror(errno);
            return false;
        }
    } else if (S_ISLNK(st.st_mode)) {
        error = name + ": a symbolic link; kelpack replaces only a regular file (name the file "
                       "it points to)";
        return false;
    } else if (!S_ISREG(st.st_mode)) {
        error = name + ": not a regular file (a device, pipe, socket or folder); kelpack "
                       "writes an archive only as a regular file";
        return false;
    } else {
        keepMode_ = true;
        mode_ = st.st_mode & 07777;
        return true;
    }
#endif
    // No target yet: its folder must be there.
    const fs::path folder = folderOf(target_);
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::is_directory(status))
        return true;
    error = folder.string() + (fs::exists(status) ? ": not a folder" : ": no such folder") +
            ", where the archive was to be written";
    return false;
}

bool ArchiveOutput::open(const fs::path& target, std::string& error)
{
    target_ = target;
    if (!checkTarget(error))
        return false;
    const InterruptsHeld held;  // no moment with the file there and not armed
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path candidate = target_;
        candidate += ".kelpack-" + randomSuffix();
#ifdef _WIN32
        // CREATE_NEW fails on any name that exists, a link included.
        // FILE_SHARE_DELETE lets the console handler remove it while open.
        HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            temporary_ = candidate;
            removeOnInterrupt(temporary_);
            // A reserved name ("NUL.rar.kelpack-...") opens a device, not a file.
            if (GetFileType(h) != FILE_TYPE_DISK) {
                error = target_.string() + ": names a device, not a file";
                closeHandle();
                keepOnInterrupt();
                temporary_.clear();
                return false;
            }
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
#else
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = candidate;
            removeOnInterrupt(temporary_);
            // The old archive's mode before any byte is in: an archive kept
            // private stays private while it is written, too.
            if (keepMode_ && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
                error = candidate.string() +
                        ": cannot give it the old archive's mode: " + std::strerror(errno);
                discard();
                return false;
            }
            return true;
        }
        if (errno != EEXIST) {
#endif
            error =
                folderOf(target_).string() + ": cannot create the archive here: " + systemMessage();
            return false;
        }
    }
    error = folderOf(target_).string() + ": no unused name for the temporary file";
    return false;
}

bool ArchiveOutput::commit(const std::vector<std::uint8_t>& bytes, std::string& error)
{
    return write(bytes.data(), bytes.size(), error) && commit(error);
}

bool ArchiveOutput::write(const std::uint8_t* bytes, std::size_t count, std::string& error)
{
    const std::string name = temporary_.string();
#ifdef _WIN32
    std::size_t done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes + done, chunk, &written, nullptr)) {
            error = name + ": write failed: " + systemMessage();
            return false;
        }
        done += written;
    }
    return true;
#else
    return writeAll(fd_, bytes, count, -1, name, error);
#endif
}

bool ArchiveOutput::writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count,
                            std::string& error)
{
    const std::string name = temporary_.string();
#ifdef _WIN32
    // Back to the end afterwards: appends carry on from there.
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(static_cast<HANDLE>(handle_), at, nullptr, FILE_BEGIN)) {
        error = name + ": write failed: " + systemMessage();
        return false;
    }
    const bool written = write(bytes, count, error);
    at.QuadPart = 0;
    if (!SetFilePointerEx(static_cast<HANDLE>(handle_), at, nullptr, FILE_END) && written) {
        error = name + ": write failed: " + systemMessage();
        return false;
    }
    return written;
#else
    return writeAll(fd_, bytes, count, static_cast<off_t>(offset), name, error);
#endif
}

bool ArchiveOutput::commit(std::string& error)
{
    const std::string name = temporary_.string();
#ifdef _WIN32
    if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
        error = name + ": write failed: " + systemMessage();
        return false;
    }
    closeHandle();
#else
    if (::fsync(fd_) != 0) {
        error = name + ": write failed: " + std::strerror(errno);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error = name + ": write failed: " + std::strerror(errno);
        return false;
    }
#endif
    // The target may have been changed while the archive was built.
    if (!checkTarget(error))
        return false;
#ifdef _WIN32
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = target_.string() + ": cannot replace: " + systemMessage();
        return false;
    }
#else
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = target_.string() + ": cannot replace: " + std::strerror(errno);
        return false;
    }
#endif
    keepOnInterrupt();
    temporary_.clear();
    return true;
}

void ArchiveOutput::closeHandle()
{
#ifdef _WIN32
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
#endif
}

void ArchiveOutput::discard()
{
    closeHandle();
    if (temporary_.empty())
        return;
    keepOnInterrupt();
    std::error_code ec;
    fs::remove(temporary_, ec);
    temporary_.clear();
}

}  // namespace kelpack

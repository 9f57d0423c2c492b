#include "file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_attributes.h"
#include "interrupt_cleanup.h"
#include "random_name.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelpack {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;

// A new file, never one that is there already and never through a link
// placed at its name; null with errno set otherwise (EEXIST for a name
// taken). On Windows it may be deleted while open, which is how an
// interrupted run removes it.
std::FILE* createExclusively(const fs::path& path)
{
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        errno = why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr)
        _close(fd);
    return file;
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
        ::close(fd);
    return file;
#endif
}

}  // namespace

PartialFile::~PartialFile() { abandon(); }

bool PartialFile::open(const fs::path& target, std::string& error)
{
    abandon();
    target_ = target;
    writeErrno_ = 0;
    // Beside the target, so that putting it in place is a plain rename.
    const InterruptsHeld held;  // no moment with the file there and not armed
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path candidate = target;
        candidate += ".kelpack-" + randomSuffix();
        errno = 0;
        file_ = createExclusively(candidate);
        if (file_ != nullptr) {
            temporary_ = candidate;
            removeOnInterrupt(temporary_);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = std::string("cannot create the file: ") + std::strerror(errno);
    return false;
}

void PartialFile::write(const std::uint8_t* data, std::size_t size)
{
    if (file_ == nullptr || writeErrno_ != 0 || size == 0)
        return;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size)
        writeErrno_ = errno != 0 ? errno : EIO;
}

bool PartialFile::commit(const FileFinish& finish, std::string& error)
{
    if (file_ == nullptr) {
        error = "the file was not created";
        return false;
    }
    errno = 0;
    // A full disk may show only when the buffered rest is flushed at close.
    const bool closed = std::fclose(file_) == 0;
    const int closeErrno = errno;
    file_ = nullptr;
    if (writeErrno_ != 0 || !closed) {
        error = std::string("cannot write the file: ") +
                std::strerror(writeErrno_ != 0 ? writeErrno_ : closeErrno);
        abandon();
        return false;
    }
    // The time is only a courtesy: a file system that refuses it still gets
    // the file. Read-only last, once nothing more is written.
    if (finish.hasTime)
        setModificationTime(temporary_, finish.time);
    if (finish.readOnly)
        makeReadOnly(temporary_);

    allowReplacing(target_);
    std::error_code ec;
    fs::rename(temporary_, target_, ec);
    if (ec) {
        error = "cannot put the file in place: " + ec.message();
        abandon();
        return false;
    }
    keepOnInterrupt();
    temporary_.clear();
    return true;
}

void PartialFile::abandon()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        keepOnInterrupt();
        temporary_.clear();
    }
}

}  // namespace kelpack

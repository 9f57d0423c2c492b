/*
 * Sets modification times and the read-only state by path, once for Windows and once for POSIX.
 * The setters report failure as false and leave the message to the caller; clearing the way for a
 * replacement reports nothing, so a failure there shows only when the replacing itself fails.
 */
#include "file_attributes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <utime.h>
#endif

namespace kelpack {

#ifdef _WIN32

bool setModificationTime(const std::filesystem::path& path, std::time_t time)
{
    // Asks only for the right to change attributes and shares everything, so that other open
    // handles get in the way as little as possible.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // FILETIME counts 100 ns steps from 1601; time_t seconds from 1970.
    const ULONGLONG ticks = static_cast<ULONGLONG>(time) * 10000000ull + 116444736000000000ull;
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // The null leaves the creation time alone; last access and last write both get the new time.
    const bool set = SetFileTime(handle, nullptr, &written, &written) != 0;
    CloseHandle(handle);
    return set;
}

bool makeReadOnly(const std::filesystem::path& path)
{
    // The set call replaces all attributes at once, so the present ones are read first and kept.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
}

void allowReplacing(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing path has no attributes and is left alone, as are folders.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

#else

bool setModificationTime(const std::filesystem::path& path, std::time_t time)
{
    // Access time first, then modification time; both get the same value.
    utimbuf times{time, time};
    return utime(path.c_str(), &times) == 0;
}

bool makeReadOnly(const std::filesystem::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    // The mask drops the three write bits and keeps set-user-ID, set-group-ID and sticky: 0644
    // becomes 0444, 04755 becomes 04555.
    return chmod(path.c_str(), info.st_mode & 07555) == 0;
}

void allowReplacing(const std::filesystem::path&) {}

#endif

}  // namespace kelpack

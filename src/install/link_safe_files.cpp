/*
 * Makes folders, writes files and deletes files below the held product folder, acting through
 * handles whose final path has been compared with the expected one. Making a folder or opening a
 * file starts with a CheckedParent, which keeps the containing folder open until the function
 * returns, and then opens and checks the object itself. Deletion opens the file first and checks
 * its parent afterwards. The shared state is the global productFolder: unless it is held, nothing
 * is created, written or deleted.
 */
#include "install/link_safe_files.h"

#include <cstring>
#include <string>

#include "install/destination_rules.h"
#include "install/product_folder.h"

namespace {

// The part of `path` below the held product folder; null when nothing is
// held or `path` was not composed from its directory.
const char* relativeInside(const char* path)
{
    const char* directory = productFolder.directory();
    const std::size_t length = std::strlen(directory);
    // The comparison is byte for byte, so a different letter case is refused too. With
    // "C:\Kelmira\" held, "C:\Kelmira\Modules\a.ax" gives "Modules\a.ax".
    if (!productFolder.held() || length == 0 || std::strncmp(path, directory, length) != 0)
        return nullptr;
    return path + length;
}

bool hasFinalPath(HANDLE handle, const char* relative)
{
    char finalPath[kFinalPathSize];
    return finalPathOf(handle, finalPath) &&
           installpath::isFinalPathOf(finalPath, productFolder.finalPath(), relative);
}

// Needs a handle opened with DELETE access. The object is only marked here and goes once its
// handles are closed.
bool removeThrough(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

// The folder that holds `path`, opened and checked, held while the caller
// acts inside it.
class CheckedParent {
public:
    explicit CheckedParent(const char* path)
    {
        const char* relative = relativeInside(path);
        if (relative == nullptr)
            return;
        const std::size_t parentLength = installpath::parentLength(relative);
        const std::string parentRelative(relative, parentLength);
        // The product folder itself without its backslash, or a folder below it.
        std::string parent(path, static_cast<std::size_t>(relative - path) + parentLength);
        // For "C:\Kelmira\a.ini" the relative part has no folder, so `parent` is "C:\Kelmira\" at
        // this point and loses its last character.
        if (parentLength == 0)
            parent.pop_back();
        handle_ = openFolderHandle(parent.c_str(), kHoldingAccess);
        if (handle_ == INVALID_HANDLE_VALUE)
            return;
        ok_ = isPlainObject(handle_, true) && hasFinalPath(handle_, parentRelative.c_str());
    }
    ~CheckedParent()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    CheckedParent(const CheckedParent&) = delete;
    CheckedParent& operator=(const CheckedParent&) = delete;

    bool ok() const { return ok_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool ok_ = false;
};

}  // namespace

bool makeCheckedFolder(const char* path)
{
    const CheckedParent parent(path);
    if (!parent.ok())
        return false;
    // A plain file of that name also reports ERROR_ALREADY_EXISTS; isPlainObject turns it down
    // below.
    const bool created = CreateDirectoryA(path, nullptr) != FALSE;
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // DELETE is requested so that removeThrough can undo a creation.
    const HANDLE folder = openFolderHandle(path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = isPlainObject(folder, true) && hasFinalPath(folder, relativeInside(path));
    if (!ok && created)
        removeThrough(folder);  // it landed elsewhere; a folder with contents stays
    CloseHandle(folder);
    return ok;
}

HANDLE openCheckedFile(const char* path, SECURITY_ATTRIBUTES* security)
{
    const CheckedParent parent(path);
    if (!parent.ok())
        return INVALID_HANDLE_VALUE;
    const HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, security, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    // On success OPEN_ALWAYS reports through the last error whether the file was there, so it is
    // read before another call can change it.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!isPlainObject(file, false) || !hasFinalPath(file, relativeInside(path))) {
        if (created)
            removeThrough(file);
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool writeCheckedFile(const char* path, const std::uint8_t* data, std::uint32_t size)
{
    // A fresh handle's file pointer is at 0, so SetEndOfFile cuts the file to nothing. With `size`
    // 0 the result is an empty file and true.
    const HANDLE file = openCheckedFile(path, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Emptied first, as CREATE_ALWAYS did; a short write is as much a
    // failure as a failed one.
    const bool wrote =
        SetEndOfFile(file) && WriteFile(file, data, size, &written, nullptr) && written == size;
    CloseHandle(file);
    return wrote;
}

Removal removeCheckedFile(const char* path)
{
    // Opened before the parent is checked, so that a missing folder comes out as Absent, not
    // Refused.
    const HANDLE file = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::Absent
                                                                              : Removal::Refused;
    }
    const CheckedParent parent(path);
    const char* relative = relativeInside(path);
    // removeThrough stands last: the && chain reaches it only after every check has passed.
    const bool ok = parent.ok() && relative != nullptr && isPlainObject(file, false) &&
                    hasFinalPath(file, relative) && removeThrough(file);
    CloseHandle(file);
    return ok ? Removal::Removed : Removal::Refused;
}

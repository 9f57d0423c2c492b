#include "file_ops.h"

#include "path_rules.h"

#include <windows.h>

#include <memory>

namespace {

// The final path of an open handle as "X:\...", without the "\\?\" that
// GetFinalPathNameByHandle puts first; empty for anything not on a drive.
std::string finalPathOf(HANDLE handle)
{
    std::string buffer(MAX_PATH + 8, '\0');
    DWORD length = GetFinalPathNameByHandleA(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= buffer.size()) {
        buffer.assign(length + 1, '\0');
        length = GetFinalPathNameByHandleA(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= buffer.size()) {
        return "";
    }
    buffer.resize(length);
    if (buffer.compare(0, 4, "\\\\?\\") == 0) {
        buffer.erase(0, 4);
    }
    if (buffer.size() < 3 || buffer[1] != ':' || buffer[2] != '\\') {
        return "";  // "UNC\..." or a volume name
    }
    return buffer;
}

// Opens path without following a link at its end (FILE_FLAG_OPEN_REPARSE_POINT:
// Windows then opens the link itself, which the attribute check refuses).
HANDLE openUnfollowed(const std::string& path, DWORD access, DWORD share)
{
    return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// True when the handle is on the file or folder at realPath itself: no link
// (what Windows shows for a link opened as such), and a final path that is
// realPath (what shows where a link on the way, or one that wine follows at
// the end, really led).
bool isAt(HANDLE handle, const std::string& realPath, DWORD& attributes)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        return false;
    }
    attributes = information.dwFileAttributes;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !realPath.empty() &&
           path_rules::samePath(finalPathOf(handle), realPath);
}

bool markForDeletion(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

bool clearReadOnly(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic = {};  // times of zero stay as they are
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

DeleteOutcome deleteChecked(const std::string& path, const std::string& realPath, bool folder)
{
    HANDLE handle =
        openUnfollowed(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll);
    if (handle == INVALID_HANDLE_VALUE) {
        return isMissing(GetLastError()) ? DeleteOutcome::absent : DeleteOutcome::failed;
    }
    DWORD attributes = 0;
    DeleteOutcome outcome = DeleteOutcome::failed;
    if (!isAt(handle, realPath, attributes)) {
        outcome = DeleteOutcome::elsewhere;
    } else if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder) {
        // A file logged as one but found as a folder (or the other way) stays.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            clearReadOnly(handle, attributes);
        }
        if (markForDeletion(handle)) {
            outcome = DeleteOutcome::deleted;
        }
    }
    CloseHandle(handle);  // the deletion happens as the last handle closes
    return outcome;
}

}  // namespace

std::string longForm(const std::string& path)
{
    char buffer[MAX_PATH] = {};
    const DWORD length = GetLongPathNameA(path.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return path;
    }
    std::string result = buffer;
    if (!path.empty() && path.back() == '\\' && result.back() != '\\') {
        result += '\\';
    }
    return result;
}

std::string realFolderPath(const std::string& folder)
{
    // Following links on purpose: this is where the folder really is.
    HANDLE handle = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return "";
    }
    std::string path = finalPathOf(handle);
    CloseHandle(handle);
    if (!path.empty() && path.back() != '\\') {
        path += '\\';
    }
    return path;
}

HeldFolders::HeldFolders(const std::string& top, const std::string& realTop,
                         const std::string& folder)
    : outcome_(HoldOutcome::failed)
{
    const bool isTop = path_rules::samePath(folder, top);
    if ((!isTop && !path_rules::isInside(folder, top)) || realTop.empty()) {
        return;
    }
    std::string current = path_rules::withoutTrailingBackslash(top);
    std::string real = path_rules::withoutTrailingBackslash(realTop);
    const std::string inner = path_rules::withoutTrailingBackslash(folder);
    const std::string rest =
        isTop ? std::string() : inner.substr(current.size() + (current.back() == '\\' ? 0 : 1));
    // From top down, each folder opened, checked and kept open.
    std::size_t from = 0;
    for (;;) {
        // Reading the folder, not only its attributes: an open for
        // attributes alone takes no part in sharing, and would keep nobody
        // from renaming it.
        HANDLE handle = openUnfollowed(current, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (handle == INVALID_HANDLE_VALUE) {
            outcome_ = isMissing(GetLastError()) ? HoldOutcome::absent : HoldOutcome::failed;
            return;
        }
        handles_.push_back(handle);
        DWORD attributes = 0;
        if (!isAt(handle, real, attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            outcome_ = HoldOutcome::elsewhere;
            return;
        }
        if (from >= rest.size()) {
            break;
        }
        const std::size_t end = rest.find('\\', from);
        const std::string part =
            rest.substr(from, end == std::string::npos ? std::string::npos : end - from);
        current += (current.back() == '\\' ? "" : "\\") + part;
        real += (real.back() == '\\' ? "" : "\\") + part;
        from = end == std::string::npos ? rest.size() : end + 1;
    }
    realPath_ = real.back() == '\\' ? real : real + "\\";
    outcome_ = HoldOutcome::held;
}

HeldFolders::~HeldFolders()
{
    for (void* handle : handles_) {
        CloseHandle(handle);
    }
}

namespace {

// What a deletion of path (inside top, or top itself) may act on: the
// folders above it held, and the real path it must have. Absent, elsewhere
// or failed when the folders above it cannot be held as they must be.
DeleteOutcome holdParents(const std::string& top, const std::string& realTop,
                          const std::string& path, std::unique_ptr<HeldFolders>& parents,
                          std::string& realPath)
{
    if (path_rules::samePath(path, top)) {
        realPath = path_rules::withoutTrailingBackslash(realTop);
        return DeleteOutcome::deleted;
    }
    const std::string inner = path_rules::withoutTrailingBackslash(path);
    const std::string parent = inner.substr(0, inner.find_last_of('\\') + 1);
    parents.reset(new HeldFolders(top, realTop, parent));
    switch (parents->outcome()) {
    case HoldOutcome::held:
        realPath = parents->realPath() + path_rules::fileNameOf(inner);
        return DeleteOutcome::deleted;
    case HoldOutcome::absent: return DeleteOutcome::absent;
    case HoldOutcome::elsewhere: return DeleteOutcome::elsewhere;
    case HoldOutcome::failed: break;
    }
    return DeleteOutcome::failed;
}

// The folders above the path stay held while it is checked and deleted, so
// that none of them can be renamed or swapped for a link in between (Windows
// keeps a folder with an open file in it from being renamed anyway; wine
// does not).
DeleteOutcome deleteBelow(const std::string& top, const std::string& realTop,
                          const std::string& path, bool folder)
{
    std::unique_ptr<HeldFolders> parents;
    std::string realPath;
    const DeleteOutcome held = holdParents(top, realTop, path, parents, realPath);
    if (held != DeleteOutcome::deleted) {
        return held;
    }
    return deleteChecked(path_rules::withoutTrailingBackslash(path), realPath, folder);
}

}  // namespace

DeleteOutcome deleteFileAt(const std::string& top, const std::string& realTop,
                           const std::string& path)
{
    return deleteBelow(top, realTop, path, false);
}

DeleteOutcome removeEmptyFolder(const std::string& top, const std::string& realTop,
                                const std::string& path)
{
    return deleteBelow(top, realTop, path, true);
}

HeldFile::HeldFile(const std::string& top, const std::string& realTop, const std::string& path)
    : outcome_(HoldOutcome::failed)
{
    if (!path_rules::isInside(path, top) || path.back() == '\\') {
        return;
    }
    folders_.reset(new HeldFolders(top, realTop, path.substr(0, path.find_last_of('\\') + 1)));
    if (folders_->outcome() != HoldOutcome::held) {
        outcome_ = folders_->outcome();
        return;
    }
    // Shared for reading only: nobody can write, rename or replace it.
    file_ = openUnfollowed(path, GENERIC_READ, FILE_SHARE_READ);
    if (file_ == INVALID_HANDLE_VALUE) {
        file_ = nullptr;
        outcome_ = isMissing(GetLastError()) ? HoldOutcome::absent : HoldOutcome::failed;
        return;
    }
    DWORD attributes = 0;
    if (!isAt(file_, folders_->realPath() + path_rules::fileNameOf(path), attributes) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        outcome_ = HoldOutcome::elsewhere;
        return;
    }
    outcome_ = HoldOutcome::held;
}

HeldFile::~HeldFile()
{
    if (file_ != nullptr) {
        CloseHandle(file_);
    }
}

#include "install/product_folder.h"

#include <aclapi.h>

#include <cstring>
#include <string>

#include "install/destination_rules.h"
#include "install/folder_security.h"

ProductFolder productFolder;

HANDLE openFolderHandle(const char* path, DWORD access)
{
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool isPlainObject(HANDLE handle, bool folder)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return false;
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return false;
    // A second name of a file (a hard link) would let a write land in a
    // file that lives elsewhere as well.
    return folder || info.nNumberOfLinks <= 1;
}

bool finalPathOf(HANDLE handle, char* out)
{
    const DWORD length = GetFinalPathNameByHandleA(handle, out, kFinalPathSize,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= kFinalPathSize) {
        out[0] = '\0';
        return false;
    }
    return true;
}

namespace {

// `directory` without its trailing backslash, for CreateFileA.
std::string withoutBackslash(const char* directory)
{
    std::string path = directory;
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    return path;
}

// The new folder's final path is its parent's final path and its own name.
// The parent is opened following links: the folders above the destination
// are the user's choice, only the folder itself is the run's.
bool isWhereItWasMade(const char* directory, const char* finalPath)
{
    const std::string path = withoutBackslash(directory);
    const std::size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos)
        return false;
    std::string parent = path.substr(0, cut + 1);  // "C:\" keeps its backslash
    const HANDLE handle = CreateFileA(parent.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    char parentFinal[kFinalPathSize];
    const bool known = finalPathOf(handle, parentFinal);
    CloseHandle(handle);
    return known && installpath::isFinalPathOf(finalPath, parentFinal, path.c_str() + cut + 1);
}

bool hasTrustedDescriptor(HANDLE folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool trusted = isTrustedExistingFolder(descriptor);
    LocalFree(descriptor);
    return trusted;
}

}  // namespace

bool ProductFolder::createOrAccept(const char* directory)
{
    release();
    const OwnedDescriptor security = productFolderSecurity();
    if (!security)
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.get(), FALSE};
    const bool created = CreateDirectoryA(directory, &attributes) != FALSE;
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;  // no parent, no right, a bad name: nothing to install into
    if (!holdAccepted(directory))
        return false;
    const bool acceptable =
        created ? isWhereItWasMade(directory, finalPath_) : hasTrustedDescriptor(handle_);
    if (!acceptable)
        release();
    return acceptable;
}

bool ProductFolder::holdAccepted(const char* directory)
{
    release();
    if (!installpath::compose(directory_, sizeof directory_, directory))
        return false;
    // READ_CONTROL for the descriptor; no DELETE, or every later open of the
    // folder would have to share deleting.
    const HANDLE handle =
        openFolderHandle(withoutBackslash(directory).c_str(), READ_CONTROL | kHoldingAccess);
    if (handle == INVALID_HANDLE_VALUE) {
        directory_[0] = '\0';
        return false;
    }
    handle_ = handle;
    if (!isPlainObject(handle, true) || !finalPathOf(handle, finalPath_)) {
        release();
        return false;
    }
    return true;
}

void ProductFolder::release()
{
    if (handle_ != nullptr)
        CloseHandle(handle_);
    handle_ = nullptr;
    directory_[0] = '\0';
    finalPath_[0] = '\0';
}

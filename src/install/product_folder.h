#pragma once
// The product folder (installDir) that the run works in, held open from the
// moment it is created or accepted until the run ends. The handle is opened
// without following a link and shared for reading and writing but not for
// deleting, so that on Windows the folder can be neither renamed nor
// replaced while the run writes into it; its final path (the one the system
// resolves it to) is what every file and folder of the run is checked
// against (link_safe_files.h).

#include <windows.h>

#include "install/bounded_path.h"

constexpr std::size_t kFinalPathSize = 1024;  // GetFinalPathNameByHandle's "\\?\" form

class ProductFolder {
public:
    // Constant-initialised, like the uninstall log: no start-up order issue.
    constexpr ProductFolder() : handle_(nullptr), directory_{}, finalPath_{} {}
    ProductFolder(const ProductFolder&) = delete;
    ProductFolder& operator=(const ProductFolder&) = delete;

    // `directory` is absolute and ends in a backslash. Creates it with
    // productFolderSecurity(); when something of that name is there already,
    // accepts it only if it is a folder (not a file, not a link) whose
    // descriptor, read from the held handle, isTrustedExistingFolder. A
    // folder it has created must be where it was created: its final path is
    // its parent's final path and its own name (a link swapped in at once
    // is refused; the folder is not removed then, since the handle names
    // whatever the link points at). Returns false, holding nothing, when the
    // folder cannot be created or is refused; an existing folder is never
    // given another access list.
    bool createOrAccept(const char* directory);

    // Holds `directory`, a folder that has been created or accepted: opens
    // it, refuses a link or a file, and takes its final path. createOrAccept
    // ends with it; tests call it for a folder they have made themselves.
    bool holdAccepted(const char* directory);

    void release();

    bool held() const { return handle_ != nullptr; }
    HANDLE handle() const { return handle_; }
    // As given to holdAccepted, with its backslash; empty when nothing is held.
    const char* directory() const { return directory_; }
    const char* finalPath() const { return finalPath_; }

private:
    HANDLE handle_;
    char directory_[installpath::kPathSize];
    char finalPath_[kFinalPathSize];
};

extern ProductFolder productFolder;

// The access of a handle that holds a folder in place: reading the folder,
// not only its attributes. An open for attributes alone takes no part in
// sharing, and would keep nobody from renaming the folder.
constexpr DWORD kHoldingAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Opens a folder the way the run checks folders: not through a link (on
// Windows; wine opens the target, which the final path then shows), shared
// for reading and writing only. INVALID_HANDLE_VALUE on failure.
HANDLE openFolderHandle(const char* path, DWORD access);

// The handle's attributes show a plain folder (or, `folder` false, a plain
// file with one name): not a reparse point.
bool isPlainObject(HANDLE handle, bool folder);

// GetFinalPathNameByHandleA into `out` (kFinalPathSize); false when it fails
// or does not fit.
bool finalPathOf(HANDLE handle, char* out);

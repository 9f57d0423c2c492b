#pragma once
// Creating, writing and deleting inside the held product folder without
// going through a junction or a symbolic link that was there before. Every
// check is made on the handle the run acts through, not on the path
// beforehand, so that a link put in place between a check and the act
// cannot redirect it:
// - the folder that holds the file or folder is opened (no link followed,
//   not shared for deleting, so on Windows it stays where it is while held)
//   and must have the final path of the product folder + its relative name;
// - the file is opened with OPEN_ALWAYS (CREATE_ALWAYS would empty a victim
//   before any check), not through a link and not shared, and must be a
//   plain file with one name and the expected final path; only then is it
//   emptied and written;
// - a folder made by CreateDirectoryA is opened after creation and checked
//   the same way.
// A check that fails leaves what was there alone; a file or folder that the
// call itself made is removed through its handle. Wine opens the target of
// a link even when told not to follow it; the final path shows that.
//
// `path` is always installDir + a relative name, as composed by the run; a
// path that does not start with the held folder's directory is refused.

#include <windows.h>

#include <cstdint>

// Creates the folder `path` (an existing plain folder is fine). False:
// refused or failed.
bool makeCheckedFolder(const char* path);

// Opens (creating it with `security` when it is not there; null for the
// folder's inherited list) the file `path` for reading, writing and
// deleting, not shared, after the checks above. INVALID_HANDLE_VALUE when
// refused or failed.
HANDLE openCheckedFile(const char* path, SECURITY_ATTRIBUTES* security);

// Replaces the contents of the file `path` by `size` bytes in one write,
// as CREATE_ALWAYS and WriteFile did, after the checks above.
bool writeCheckedFile(const char* path, const std::uint8_t* data, std::uint32_t size);

enum class Removal {
    Removed,
    Absent,   // nothing of that name (or no such folder): nothing to do
    Refused,  // there, but not a plain file at that final path, or not deletable
};

// Deletes the file `path` through a handle opened without following a link,
// after checking that handle.
Removal removeCheckedFile(const char* path);

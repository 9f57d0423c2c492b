#pragma once
// Decides whether an entry name may be written below the destination
// directory, and splits it into the path parts to create there. The check
// is the same on every host: '\' and '/' both separate parts, because an
// archive made elsewhere may use either and Windows honours both.

#include <string>
#include <vector>

namespace kelpack {

struct EntryPath {
    bool safe = false;
    std::string reason;              // why the name was refused; empty when safe
    std::vector<std::string> parts;  // the parts below the destination, in order
};

// Which file system the parts are to be created on. On Windows a device
// name (CON, NUL, COM1, ...) opens the device in any folder and a trailing
// dot or blank is dropped; elsewhere "aux.c" or "Con.h" is a file like any.
enum class NameHost { Posix, Windows };
#ifdef _WIN32
constexpr NameHost kThisHost = NameHost::Windows;
#else
constexpr NameHost kThisHost = NameHost::Posix;
#endif

// Refuses absolute names, drive letters and other ':' (drive-relative names,
// Windows stream names), and '..' parts (also the spellings such as '...' or
// '.. ' that Windows reduces to '..'), on every host. For Windows it also
// refuses the parts that setup.exe refuses (install/entry_name_check.h):
// device names and parts ending in a dot or a blank. Empty and '.' parts
// are dropped.
EntryPath checkEntryPath(const std::string& name, NameHost host = kThisHost);

}  // namespace kelpack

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

// Refuses absolute names, drive letters and other ':' (drive-relative names,
// Windows stream names), and '..' parts (also the spellings such as '...' or
// '.. ' that Windows reduces to '..'), and Windows device names (CON, NUL,
// COM1, ...) that would open a device instead of a file. Empty and '.'
// parts are dropped.
EntryPath checkEntryPath(const std::string& name);

}  // namespace kelpack

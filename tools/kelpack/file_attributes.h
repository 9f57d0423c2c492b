#pragma once
// What x restores of an entry besides its bytes: the modification time (of
// files and of folders) and the read-only attribute, the one attribute bit
// that means the same on both hosts. On POSIX read-only is a mode without
// write bits; on Windows it is FILE_ATTRIBUTE_READONLY.

#include <ctime>
#include <filesystem>

namespace kelpack {

// A folder too: on Windows through a handle opened for that
// (FILE_FLAG_BACKUP_SEMANTICS), which _wutime cannot do.
bool setModificationTime(const std::filesystem::path& path, std::time_t time);

// POSIX: the mode loses its write bits and keeps the rest; Windows: the
// attribute is set.
bool makeReadOnly(const std::filesystem::path& path);

// Lets a file of ours replace `path`: Windows refuses to rename over a
// read-only file (POSIX asks only the folder). Nothing on POSIX.
void allowReplacing(const std::filesystem::path& path);

}  // namespace kelpack

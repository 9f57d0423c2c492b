// The file-system steps of the uninstaller.
#pragma once

#include <string>

// The long form of an existing path (no 8.3 components), or the path as given
// when it does not exist. A trailing backslash is kept.
std::string longForm(const std::string& path);

// True when a folder between root (excluded) and path (included) is a
// reparse point (junction or symbolic link): deleting through it could reach
// outside root, so such a path is left alone.
bool passesThroughLink(const std::string& root, const std::string& path);

enum class DeleteOutcome { deleted, absent, failed };

// Deletes a file, clearing a read-only attribute first. A file that is not
// there counts as absent, not as a failure.
DeleteOutcome deleteFileAt(const std::string& path);

// Removes a folder if it is empty; a folder that is not there or still holds
// something is left as it is. Returns true when the folder is gone.
bool removeEmptyFolder(const std::string& path);

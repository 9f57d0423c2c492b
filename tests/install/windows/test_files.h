#pragma once
// Folders and files for the windows tests: a fresh folder per case below the
// temp directory, whole-file reads for byte-for-byte comparisons, and
// symbolic links made on the host side of the prefix.

#include <string>
#include <vector>

#include "install/shell_integration.h"

// GetTempPath + "kelmira-install-tests\" + name + "\", emptied and created.
std::string freshFolder(const std::string& name);

// Removes a folder and everything below it (read-only files included); a
// link to a folder below it is removed itself, what it points at is left
// alone. Wine shows a link to a file as a file: remove those first with
// removeHostLink.
void removeTree(const std::string& folder);

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// The file's bytes; empty when it cannot be read.
std::string readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::string& bytes);

// Makes `link` a symbolic link to `target` on the host side of the prefix
// (/bin/ln -s on their Unix paths): wine's CreateSymbolicLinkA makes
// nothing. Wine shows a link to a folder with FILE_ATTRIBUTE_REPARSE_POINT,
// a link to a file as a plain file, and opens the target of either even
// with FILE_FLAG_OPEN_REPARSE_POINT. True when `link` is then there.
bool makeHostSymlink(const std::string& link, const std::string& target);

// Removes such a link (/bin/rm), not what it points at: wine's DeleteFileA
// and RemoveDirectoryA on a link delete its target. True when it is gone.
bool removeHostLink(const std::string& link);

// first, first + 1, ..., last.
std::vector<int> range(int first, int last);

// The shell folder of a shortcut place, as the run resolves it; empty when
// it cannot be resolved.
std::string specialFolder(ShortcutPlace place);

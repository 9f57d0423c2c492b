#pragma once
// Paths from 8-bit text: command-line arguments and entry names are bytes
// in the system's code page. On Windows they are widened through that code
// page (the ANSI one), so names outside ASCII reach the file system as the
// same characters the installer would create; elsewhere the bytes are the
// path.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kelpack {

std::filesystem::path hostPath(const std::string& text);

// The destination directory with the checked parts of an entry name below it.
std::filesystem::path pathBelow(const std::filesystem::path& directory,
                                const std::vector<std::string>& parts);

// fopen for a path that may not be expressible in 8-bit text on Windows.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace kelpack

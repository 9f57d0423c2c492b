#pragma once
// The host's names as UTF-8 text. Command-line arguments and converted entry
// names are UTF-8 inside kelpack; on Windows they reach the file system
// through the wide API, so no name depends on the ANSI code page of the
// machine kelpack runs on. Elsewhere a path's bytes are taken as UTF-8, as
// the usual locales have them.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kelpack {

std::filesystem::path hostPath(const std::string& utf8);

// A path's text as UTF-8 (on Windows from its wide form).
std::string utf8Of(const std::filesystem::path& path);

// The command line's arguments as UTF-8: on Windows read again in their
// wide form, which holds every name; elsewhere argv as it is.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The destination directory with the checked parts of an entry name below
// it; the parts are UTF-8.
std::filesystem::path pathBelow(const std::filesystem::path& directory,
                                const std::vector<std::string>& parts);

// fopen for a path that may not be expressible in 8-bit text on Windows.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace kelpack

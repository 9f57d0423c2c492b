/*
 * Passes names through byte for byte: paths, arguments and fopen take the same 8-bit text here, so
 * nothing is converted or refused.
 */
#include "host_path.h"

namespace kelpack {

std::filesystem::path hostPath(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string utf8Of(const std::filesystem::path& path) { return path.string(); }

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

}  // namespace kelpack

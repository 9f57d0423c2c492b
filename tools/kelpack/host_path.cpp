/*
 * Appends the parts with /=, which drops everything before an absolute part, so each must be
 * relative.
 */
#include "host_path.h"

namespace kelpack {

std::filesystem::path pathBelow(const std::filesystem::path& directory,
                                const std::vector<std::string>& parts)
{
    std::filesystem::path result = directory;
    for (const std::string& part : parts)
        result /= hostPath(part);
    return result;
}

}  // namespace kelpack

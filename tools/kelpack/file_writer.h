#pragma once
// Writes one extracted file so that a failure never leaves a half-written
// file behind: the bytes go to a temporary file beside the target, which is
// renamed over the target only once it is complete and closed.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace kelpack {

struct FileContents {
    const std::uint8_t* data;
    std::size_t size;
    bool hasTime;  // set the modification time to `time`
    std::time_t time;
};

// Replaces an existing file. On failure the target is as it was, the
// temporary file is gone, and `error` says what went wrong.
bool writeFileReplacing(const std::filesystem::path& target, const FileContents& contents,
                        std::string& error);

}  // namespace kelpack

#pragma once
// The archive file, read whole into memory: the reader works on one block
// of bytes whose size is a 32-bit count.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_source.h"

namespace kelpack {

struct ArchiveFile {
    std::string path;
    std::vector<std::uint8_t> bytes;

    ArchiveSource source() const
    {
        return ArchiveSource{bytes.empty() ? nullptr : bytes.data(),
                             static_cast<std::uint32_t>(bytes.size()), 0};
    }
};

// Reads the whole file. A missing or unreadable file, a directory, or a
// file of 4 GiB or more fails with the reason in `error`.
bool loadArchiveFile(const std::string& path, ArchiveFile& archive, std::string& error);

}  // namespace kelpack

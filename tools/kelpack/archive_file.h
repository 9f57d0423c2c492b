#pragma once
// The archive as the reader takes it, one block of memory whose size is a
// 32-bit count: a file mapped (file_mapping.h), never read whole; standard
// input ("-"), a pipe or a device read into memory, since they cannot be
// mapped.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "file_mapping.h"

namespace kelpack {

// The archive name that stands for standard input.
inline constexpr char kStandardStream[] = "-";

class ArchiveFile {
public:
    ArchiveFile() = default;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::string path;

    ArchiveSource source() const { return ArchiveSource{data_, size_, 0}; }
    bool fromStandardInput() const { return path == kStandardStream; }

    // The reader has gone past `offset` and will not come back: a mapped
    // archive's pages before it may go (FileMapping::releaseBefore).
    void releaseBefore(std::uint32_t offset) { mapping_.releaseBefore(offset); }

private:
    friend bool loadArchiveFile(const std::string&, ArchiveFile&, std::string&);

    FileMapping mapping_;
    std::vector<std::uint8_t> bytes_;  // what was read rather than mapped
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
};

// Maps the file, or reads standard input for "-". A missing or unreadable
// file, a directory, or one of 4 GiB or more fails with the reason in `error`.
bool loadArchiveFile(const std::string& path, ArchiveFile& archive, std::string& error);

// How messages name the archive: its path, or "(standard input)".
std::string archiveDisplayName(const std::string& path);

}  // namespace kelpack

#pragma once
// One file's bytes taken whole, and only when they are the whole file: the
// size the walk saw must be the size there is (read to the end, not merely
// up to that size), and the file must not change while it is read. A log
// still being written would otherwise be stored cut at some arbitrary point,
// its CRC matching the cut bytes, and nothing would ever tell.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelpack {

// A file read in pieces, as a stream that packs it needs them, with the
// same checks: open() finds the size the walk saw, read() gets every byte
// asked for, finish() finds nothing beyond and no change since open().
class SourceFile {
public:
    SourceFile() = default;
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool open(const std::filesystem::path& path, std::uint64_t expectedSize, std::string& problem);
    // Right after open(): the last byte is there and none beyond it, found
    // without reading the file (on a file that seeks).
    bool checkEnds(std::string& problem);
    bool read(std::uint8_t* into, std::size_t count, std::string& problem);
    bool finish(std::string& problem);
    void close();

private:
    int fd_ = -1;
    std::uint64_t expected_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t size_ = 0;
    long long mtime_ = 0;
};

// Whether the file can be opened and ends where the walk said, before any of
// it is read: what a stream that packs it cannot take back once started.
bool checkSourceFile(const std::filesystem::path& path, std::uint64_t expectedSize,
                     std::string& problem);

// False with what went wrong in `problem` ("cannot open: ...", "grew while
// it was read ...") when the bytes cannot be taken as the file.
bool readWholeFile(const std::filesystem::path& path, std::uint64_t expectedSize,
                   std::vector<std::uint8_t>& data, std::string& problem);

// Whether the file is read-only as the DOS attribute means it: on Windows
// the attribute itself, elsewhere no write permission for the owner.
bool isReadOnlyFile(const std::filesystem::path& path);

}  // namespace kelpack

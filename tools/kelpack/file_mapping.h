#pragma once
// A file's bytes mapped read-only into memory: mmap on POSIX, a file mapping
// on Windows. The reader works on the archive as one block of memory; mapped,
// only the pages it touches are read from the disk, and none is copied.

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelpack {

class FileMapping {
public:
    enum class Result {
        Mapped,
        NotAFile,  // a pipe or a device: its bytes must be read instead
        Failed,    // with the reason in `error`
    };

    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the whole file. An empty file maps to no bytes (data() null).
    Result map(const std::filesystem::path& path, std::string& error);

    const std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }

    // Gives the system back the pages wholly before `offset`, which a reader
    // that goes front to back has done with; one that comes back to them
    // reads them from the file again. Without it every page read stays in
    // the process's memory until the end.
    void releaseBefore(std::uint64_t offset);

private:
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t released_ = 0;
};

}  // namespace kelpack

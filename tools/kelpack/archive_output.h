#pragma once
// Where a new archive is written: a temporary file beside the target,
// created exclusively (never through a link, never one that someone placed
// there) under a name nobody can guess, and renamed over the target only
// when complete. The target is checked first: it may be missing or a
// regular file, nothing else (not a link, a device such as /dev/stdout, a
// pipe or a folder), and an archive it replaces keeps its permission bits.
// Until then, leaving (a failure, Ctrl-C, a signal) removes the temporary
// file and keeps any old archive as it was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelpack {

class ArchiveOutput {
public:
    ArchiveOutput() = default;
    ~ArchiveOutput();
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    // Checks the target and its folder and creates the temporary file.
    bool open(const std::filesystem::path& target, std::string& error);

    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // Appends `count` bytes to the temporary file.
    bool write(const std::uint8_t* bytes, std::size_t count, std::string& error);
    // Writes over `count` bytes appended before, `offset` bytes from the
    // start; later appends still go to the end.
    bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count,
                 std::string& error);
    // Puts the temporary file, complete, in the target's place.
    bool commit(std::string& error);
    // Both: `bytes` are the whole archive.
    bool commit(const std::vector<std::uint8_t>& bytes, std::string& error);

    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    bool checkTarget(std::string& error);
    void closeHandle();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool keepMode_ = false;
    unsigned mode_ = 0;  // the replaced archive's permission bits
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace kelpack

#pragma once
// Writes one extracted file so that a failure never leaves a half-written
// file behind: the bytes go, piece by piece as they are decoded, to a
// temporary file beside the target, which is renamed over the target only
// once it is complete, checked and closed.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace kelpack {

struct FileFinish {
    bool hasTime = false;  // set the modification time to `time`
    std::time_t time = 0;
    bool readOnly = false;
};

class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile();  // an uncommitted file is removed
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Creates the temporary file for `target`. False with `error` set.
    bool open(const std::filesystem::path& target, std::string& error);
    bool isOpen() const { return file_ != nullptr; }

    // A write error is kept and reported by commit().
    void write(const std::uint8_t* data, std::size_t size);

    // Closes the file, sets its time and read-only attribute, and renames it
    // over the target. On failure the target is as it was, the temporary
    // file is gone, and `error` says what went wrong.
    bool commit(const FileFinish& finish, std::string& error);

    // Closes and removes the temporary file; the target is left alone.
    void abandon();

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int writeErrno_ = 0;
};

}  // namespace kelpack

#include "file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_attributes.h"
#include "host_path.h"

namespace kelpack {

namespace fs = std::filesystem;

namespace {

// A name beside the target that no other file has: the temporary file must
// be in the same directory for the rename to be a plain rename.
fs::path temporaryNameFor(const fs::path& target)
{
    const fs::path directory = target.parent_path();
    const fs::path::string_type stem = target.filename().native();
    for (unsigned attempt = 0;; ++attempt) {
        fs::path candidate = directory / stem;
        candidate += ".kelpack-partial";
        if (attempt > 0)
            candidate += std::to_string(attempt);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)) && !ec)
            return candidate;
        if (ec || attempt >= 1000)
            return candidate;  // the open below reports the trouble
    }
}

}  // namespace

PartialFile::~PartialFile() { abandon(); }

bool PartialFile::open(const fs::path& target, std::string& error)
{
    abandon();
    target_ = target;
    temporary_ = temporaryNameFor(target);
    writeErrno_ = 0;
    errno = 0;
    file_ = openFile(temporary_, "wb");
    if (file_ == nullptr) {
        error = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void PartialFile::write(const std::uint8_t* data, std::size_t size)
{
    if (file_ == nullptr || writeErrno_ != 0 || size == 0)
        return;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size)
        writeErrno_ = errno != 0 ? errno : EIO;
}

bool PartialFile::commit(const FileFinish& finish, std::string& error)
{
    if (file_ == nullptr) {
        error = "the file was not created";
        return false;
    }
    errno = 0;
    // A full disk may show only when the buffered rest is flushed at close.
    const bool closed = std::fclose(file_) == 0;
    const int closeErrno = errno;
    file_ = nullptr;
    if (writeErrno_ != 0 || !closed) {
        error = std::string("cannot write the file: ") +
                std::strerror(writeErrno_ != 0 ? writeErrno_ : closeErrno);
        abandon();
        return false;
    }
    // The time is only a courtesy: a file system that refuses it still gets
    // the file. Read-only last, once nothing more is written.
    if (finish.hasTime)
        setModificationTime(temporary_, finish.time);
    if (finish.readOnly)
        makeReadOnly(temporary_);

    allowReplacing(target_);
    std::error_code ec;
    fs::rename(temporary_, target_, ec);
    if (ec) {
        error = "cannot put the file in place: " + ec.message();
        abandon();
        return false;
    }
    temporary_.clear();
    return true;
}

void PartialFile::abandon()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

}  // namespace kelpack

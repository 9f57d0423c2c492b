#include "file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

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

bool setModificationTime(const fs::path& path, std::time_t time)
{
#ifdef _WIN32
    _utimbuf times{time, time};
    return _wutime(path.c_str(), &times) == 0;
#else
    utimbuf times{time, time};
    return utime(path.c_str(), &times) == 0;
#endif
}

bool writeAll(const fs::path& path, const FileContents& contents, std::string& error)
{
    errno = 0;
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) {
        error = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    const bool written =
        contents.size == 0 || std::fwrite(contents.data, 1, contents.size, file) == contents.size;
    const int writeErrno = errno;
    // A full disk may show only when the buffered rest is flushed at close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error =
            std::string("cannot write the file: ") + std::strerror(!written ? writeErrno : errno);
        return false;
    }
    return true;
}

}  // namespace

bool writeFileReplacing(const fs::path& target, const FileContents& contents, std::string& error)
{
    const fs::path temporary = temporaryNameFor(target);
    if (!writeAll(temporary, contents, error)) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    // The time is only a courtesy: a file system that refuses it still gets
    // the file.
    if (contents.hasTime)
        setModificationTime(temporary, contents.time);

    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        error = "cannot put the file in place: " + ec.message();
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace kelpack

#include "archive_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "host_path.h"

namespace kelpack {

namespace {

constexpr std::uint64_t kLargestArchive = 0xFFFFFFFFull;

struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

}  // namespace

bool loadArchiveFile(const std::string& path, ArchiveFile& archive, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path hostName = hostPath(path);
    std::error_code ec;
    const fs::file_status status = fs::status(hostName, ec);
    if (ec || !fs::exists(status)) {
        error = "cannot open the archive: " + (ec ? ec.message() : std::string("no such file"));
        return false;
    }
    if (fs::is_directory(status)) {
        error = "cannot read the archive: it is a directory";
        return false;
    }

    const char* const kTooLarge =
        "the archive is 4 GiB or larger; kelpack reads archives below 4 GiB only";
    std::uintmax_t expected = 0;
    if (fs::is_regular_file(status)) {
        const std::uintmax_t size = fs::file_size(hostName, ec);
        if (!ec)
            expected = size;
    }
    if (expected > kLargestArchive) {
        error = kTooLarge;
        return false;
    }

    errno = 0;
    FileCloser input{openFile(hostName, "rb")};
    if (input.file == nullptr) {
        error = std::string("cannot open the archive: ") + std::strerror(errno);
        return false;
    }

    // Read in pieces rather than trusting a size taken beforehand: the file
    // may be a pipe or may change while it is read.
    std::vector<std::uint8_t> bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(expected));
        std::vector<std::uint8_t> piece(1 << 16);
        for (;;) {
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), input.file);
            if (got == 0)
                break;
            if (bytes.size() + got > kLargestArchive) {
                error = kTooLarge;
                return false;
            }
            bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<long>(got));
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read the archive";
        return false;
    }
    if (std::ferror(input.file)) {
        error = std::string("cannot read the archive: ") + std::strerror(errno);
        return false;
    }
    archive.path = path;
    archive.bytes = std::move(bytes);
    return true;
}

}  // namespace kelpack

/*
 * Fills an ArchiveFile so that data_ and size_ describe the archive wherever its bytes live: in
 * bytes_ when they were read, in mapping_ when the file was mapped. Standard input goes straight
 * to readWhole; any other name is checked, then offered to FileMapping, and what that reports as
 * NotAFile is read through readFile. Every route holds the size to kLargestArchive before
 * narrowing it to 32 bits.
 */
#include "archive_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "console_io.h"
#include "host_path.h"

namespace kelpack {

namespace {

// The largest count size_ can hold, 4294967295. The tests use `>`, so exactly that many bytes
// pass; one more would narrow to 0.
constexpr std::uint64_t kLargestArchive = 0xFFFFFFFFull;

struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

constexpr const char* kTooLarge =
    "the archive is 4 GiB or larger; kelpack reads archives below 4 GiB only";

// Reads in pieces rather than trusting a size taken beforehand: a pipe has
// none, and a file may change while it is read.
bool readWhole(std::FILE* input, std::vector<std::uint8_t>& bytes, std::string& error)
{
    try {
        std::vector<std::uint8_t> piece(1 << 16);
        for (;;) {
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), input);
            if (got == 0)
                break;
            // Tested before the insert, so bytes never grows past the limit even when the input
            // has no end.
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
    // fread returns 0 both at the end and on an error. Without this test an archive cut short by a
    // read error would pass as whole.
    if (std::ferror(input)) {
        error = std::string("cannot read the archive: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool readFile(const std::filesystem::path& hostName, std::vector<std::uint8_t>& bytes,
              std::string& error)
{
    // Keeps an errno left by some earlier call out of the message below.
    errno = 0;
    FileCloser input{openFile(hostName, "rb")};
    if (input.file == nullptr) {
        error = std::string("cannot open the archive: ") + std::strerror(errno);
        return false;
    }
    return readWhole(input.file, bytes, error);
}

}  // namespace

std::string archiveDisplayName(const std::string& path)
{
    return path == kStandardStream ? "(standard input)" : path;
}

bool loadArchiveFile(const std::string& path, ArchiveFile& archive, std::string& error)
{
    namespace fs = std::filesystem;
    archive.path = path;
    if (path == kStandardStream) {
        setStdinBinary();
        if (!readWhole(stdin, archive.bytes_, error))
            return false;
        // data_ points into bytes_, so bytes_ must not be resized after this. Empty input still
        // succeeds, with a null pointer and size 0.
        archive.data_ = archive.bytes_.empty() ? nullptr : archive.bytes_.data();
        archive.size_ = static_cast<std::uint32_t>(archive.bytes_.size());
        return true;
    }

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
    // Before mapping: a 32-bit kelpack.exe has no room for such a view.
    if (fs::is_regular_file(status)) {
        // Failing to get the size is not an error here: the mapping is tried all the same.
        const std::uintmax_t size = fs::file_size(hostName, ec);
        if (!ec && size > kLargestArchive) {
            error = kTooLarge;
            return false;
        }
    }
    switch (archive.mapping_.map(hostName, error)) {
    case FileMapping::Result::Failed: return false;
    case FileMapping::Result::NotAFile:
        if (!readFile(hostName, archive.bytes_, error))
            return false;
        archive.data_ = archive.bytes_.empty() ? nullptr : archive.bytes_.data();
        archive.size_ = static_cast<std::uint32_t>(archive.bytes_.size());
        return true;
    case FileMapping::Result::Mapped: break;
    }
    // The file may have grown since its size was taken, or that size was not to be had, so the
    // mapped length is checked too.
    if (archive.mapping_.size() > kLargestArchive) {
        error = kTooLarge;
        return false;
    }
    archive.data_ = archive.mapping_.data();
    archive.size_ = static_cast<std::uint32_t>(archive.mapping_.size());
    return true;
}

}  // namespace kelpack

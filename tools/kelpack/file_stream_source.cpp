/*
 * Lays the files end to end in one reserved address range and fills it strictly front to back.
 * require() commits memory where the host needs that and reads on, file by file, up to the
 * position asked for; release() gives back whole pages behind the packing. Positions in the stream
 * are offsets from base_, which stays put for the object's life, so pointers into the range keep
 * their meaning. Released bytes are not read again, so the caller must be done with them.
 */
#include "file_stream_source.h"

#include <algorithm>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "host_path.h"

namespace kelpack {

namespace {

// With 4096-byte pages, 4097 becomes 8192 and 4096 stays.
std::size_t roundUp(std::size_t n, std::size_t page) { return (n + page - 1) / page * page; }

}  // namespace

FileStreamSource::FileStreamSource(std::vector<StreamedFile> files) : files_(std::move(files))
{
    for (const StreamedFile& f : files_)
        total_ += static_cast<std::size_t>(f.size);
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    // Neither host reserves an empty range, so a stream without bytes still gets one page.
    reserved_ = roundUp(std::max<std::size_t>(total_, 1), page_);
    base_ =
        static_cast<std::uint8_t*>(VirtualAlloc(nullptr, reserved_, MEM_RESERVE, PAGE_NOACCESS));
    if (base_ == nullptr)
        throw std::bad_alloc();
#else
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    reserved_ = roundUp(std::max<std::size_t>(total_, 1), page_);
    void* range = ::mmap(nullptr, reserved_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED)
        throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(range);
#endif
    // Keeps the rule that file_ names a file with bytes still to come, or is past the last one;
    // empty files are passed over without being opened.
    while (file_ < files_.size() && files_[file_].size == 0)
        ++file_;
    if (file_ < files_.size())
        fileEnd_ = static_cast<std::size_t>(files_[file_].size);
}

FileStreamSource::~FileStreamSource()
{
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    ::munmap(base_, reserved_);
#endif
}

void FileStreamSource::commitUpTo(std::size_t end)
{
#ifdef _WIN32
    const std::size_t to = std::min(reserved_, roundUp(end, page_));
    // Starts above what was released, so that pages already given back are not committed again.
    const std::size_t from = std::max(committed_, released_);
    if (to > from && VirtualAlloc(base_ + from, to - from, MEM_COMMIT, PAGE_READWRITE) == nullptr)
        throw std::bad_alloc();
    committed_ = std::max(committed_, to);
#else
    (void)end;  // the kernel backs the pages as they are written
#endif
}

void FileStreamSource::require(std::size_t end)
{
    // Callers may ask past the end of the stream; they get what there is.
    end = std::min(end, total_);
    if (end <= filled_)
        return;
    // Must come before the reading, which writes straight into these pages.
    commitUpTo(end);
    while (filled_ < end) {
        const StreamedFile& f = files_[file_];
        std::string problem;
        if (!fileOpen_) {
            if (!reader_.open(f.path, f.size, problem))
                throw SourceChanged(utf8Of(f.path) + ": " + problem);
            fileOpen_ = true;
        }
        // One read never crosses a file's end. With files of 10 and 20 bytes, require(15) reads
        // 10, finishes the first file, then reads 5 of the second and leaves it open for the next
        // call.
        const std::size_t upTo = std::min(end, fileEnd_);
        if (!reader_.read(base_ + filled_, upTo - filled_, problem))
            throw SourceChanged(utf8Of(f.path) + ": " + problem);
        filled_ = upTo;
        if (filled_ == fileEnd_) {
            // Runs as soon as the last planned byte is in, before the next file is opened with the
            // same reader.
            if (!reader_.finish(problem))
                throw SourceChanged(utf8Of(f.path) + ": " + problem);
            fileOpen_ = false;
            do
                ++file_;
            while (file_ < files_.size() && files_[file_].size == 0);
            // Adding the size keeps fileEnd_ an offset in the whole stream: 10, then 30 in the
            // example above.
            if (file_ < files_.size())
                fileEnd_ += static_cast<std::size_t>(files_[file_].size);
        }
    }
}

void FileStreamSource::release(std::size_t begin)
{
    // Rounds down, because the page holding `begin` is still in use: with 4096-byte pages,
    // release(10000) frees up to 8192. Bytes not yet read are never released.
    const std::size_t to = std::min(begin, filled_) / page_ * page_;
    if (to <= released_)
        return;
#ifdef _WIN32
    const std::size_t committedTo = std::min(to, committed_);
    if (committedTo > released_)
        VirtualFree(base_ + released_, committedTo - released_, MEM_DECOMMIT);
#else
    ::madvise(base_ + released_, to - released_, MADV_DONTNEED);
#endif
    // filled_ stays as it is, so a later require() does not bring these bytes back.
    released_ = to;
}

}  // namespace kelpack

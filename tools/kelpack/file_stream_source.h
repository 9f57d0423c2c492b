#pragma once
// The files of a new archive as one stream, read when the packing reaches
// them. The stream has an address range of its own, reserved whole and
// backed by memory only between what the packing released and what it
// required, so that memory stays at the window and a few waves however
// large the files are together (on 32-bit Windows the range itself limits
// the total to what the process can reserve: about 1 GB).
//
// A file whose bytes are partly in the stream cannot be left out any more:
// one that changes while it is read (another size, another time, more bytes
// than its size) stops the run with a SourceChanged naming it.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/stream_source.h"
#include "source_file.h"

namespace kelpack {

struct SourceChanged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct StreamedFile {
    std::filesystem::path path;
    std::uint64_t size = 0;  // as planned; the stream's layout
};

class FileStreamSource : public pack::StreamSource {
public:
    // Throws std::bad_alloc when the range cannot be reserved.
    explicit FileStreamSource(std::vector<StreamedFile> files);
    ~FileStreamSource() override;
    FileStreamSource(const FileStreamSource&) = delete;
    FileStreamSource& operator=(const FileStreamSource&) = delete;

    const std::uint8_t* data() const override { return base_; }
    void require(std::size_t end) override;
    void release(std::size_t begin) override;

private:
    void commitUpTo(std::size_t end);

    std::vector<StreamedFile> files_;
    std::size_t total_ = 0;
    std::size_t reserved_ = 0;  // whole pages
    std::size_t page_ = 4096;
    std::uint8_t* base_ = nullptr;
    std::size_t filled_ = 0;  // bytes read into the range
#ifdef _WIN32
    std::size_t committed_ = 0;  // backed by memory up to here
#endif
    std::size_t released_ = 0;  // pages below are given back
    std::size_t file_ = 0;      // the file the next byte comes from
    std::size_t fileEnd_ = 0;   // its end in the stream
    bool fileOpen_ = false;
    SourceFile reader_;
};

}  // namespace kelpack

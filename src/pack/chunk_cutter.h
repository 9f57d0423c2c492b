#pragma once
// Cuts the entries of a stream into chunks as the planning reaches them, so
// that the stream's length costs no memory: at most `chunkSize` each, an
// entry's last chunk taking a crumb shorter than a quarter chunk with it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

struct ChunkRange {
    std::size_t entry = 0;
    std::size_t begin = 0;  // stream offsets
    std::size_t end = 0;
};

class ChunkCutter {
public:
    ChunkCutter(const std::vector<std::uint32_t>& entrySizes, std::size_t chunkSize)
        : sizes_(entrySizes), chunkSize_(chunkSize)
    {
        cut();
    }

    bool done() const { return entry_ >= sizes_.size(); }
    const ChunkRange& next() const { return next_; }

    void advance()
    {
        pos_ = next_.end;
        if (pos_ == entryEnd_) {
            ++entry_;
            entryBegin_ = entryEnd_;
        }
        cut();
    }

private:
    void cut()
    {
        if (done())
            return;
        entryEnd_ = entryBegin_ + sizes_[entry_];
        std::size_t end = std::min(entryEnd_, pos_ + chunkSize_);
        if (entryEnd_ - end < chunkSize_ / 4)
            end = entryEnd_;  // no crumb of a chunk at the end
        next_ = {entry_, pos_, end};
    }

    const std::vector<std::uint32_t>& sizes_;
    std::size_t chunkSize_;
    std::size_t entry_ = 0;
    std::size_t entryBegin_ = 0;
    std::size_t entryEnd_ = 0;
    std::size_t pos_ = 0;
    ChunkRange next_;
};

}  // namespace pack

#pragma once
// A stream source that takes each entry's CRC-32 as its bytes arrive, so
// that an entry's header can be written after its bytes have left memory.

#include <cstdint>
#include <vector>

#include "pack/stream_source.h"

namespace pack {

class EntryCrcSource : public StreamSource {
public:
    // `sizes`: each entry's bytes in stream order (0 for a folder or an
    // empty file).
    EntryCrcSource(StreamSource& stream, const std::vector<std::uint32_t>& sizes);

    const std::uint8_t* data() const override { return stream_.data(); }
    void require(std::size_t end) override;
    void release(std::size_t begin) override { stream_.release(begin); }

    // The CRC-32 of entry `index`, once every byte of it was required.
    std::uint32_t crcOf(std::size_t index) const { return ~crcs_[index]; }

private:
    StreamSource& stream_;
    const std::vector<std::uint32_t>& sizes_;
    std::vector<std::uint32_t> crcs_;  // registers, not yet complemented
    std::size_t entry_ = 0;            // the entry the next byte belongs to
    std::size_t entryEnd_ = 0;         // its end in the stream
    std::size_t done_ = 0;             // bytes taken into the CRCs
};

}  // namespace pack

/*
 * Passes each request to the wrapped stream, then walks the newly arrived bytes entry by entry, so
 * overlapping requests count no byte twice.
 */
#include "pack/entry_crc_source.h"

#include <algorithm>

#include "archive/crc32.h"

namespace pack {

EntryCrcSource::EntryCrcSource(StreamSource& stream, const std::vector<std::uint32_t>& sizes)
    : stream_(stream), sizes_(sizes), crcs_(sizes.size(), 0xFFFFFFFFu)
{
    // Empty entries are stepped over and keep the initial register, whose complement is 0.
    while (entry_ < sizes_.size() && sizes_[entry_] == 0)
        ++entry_;
    if (entry_ < sizes_.size())
        entryEnd_ = sizes_[entry_];
}

void EntryCrcSource::require(std::size_t end)
{
    if (end <= done_)
        return;
    stream_.require(end);
    const std::uint8_t* const data = stream_.data();
    while (done_ < end && entry_ < sizes_.size()) {
        // With sizes 3, 0, 5 and end 6, bytes 0-2 go to entry 0, then 3-5 to entry 2.
        const std::size_t upTo = std::min(end, entryEnd_);
        crcs_[entry_] =
            updateCrcFast(crcs_[entry_], data + done_, static_cast<std::uint32_t>(upTo - done_));
        done_ = upTo;
        if (done_ == entryEnd_) {
            do
                ++entry_;
            while (entry_ < sizes_.size() && sizes_[entry_] == 0);
            if (entry_ < sizes_.size())
                entryEnd_ += sizes_[entry_];
        }
    }
}

}  // namespace pack

#pragma once
// A zeroed table of 32-bit words for a match finder, read at random all
// over: on Linux in huge pages where the system grants them (transparent
// huge pages on request), so that a walk's steps miss the TLB less often;
// elsewhere plain zeroed memory.

#include <cstddef>
#include <cstdint>

namespace pack {

class ZeroedTable {
public:
    explicit ZeroedTable(std::size_t words);
    ~ZeroedTable();
    ZeroedTable(const ZeroedTable&) = delete;
    ZeroedTable& operator=(const ZeroedTable&) = delete;

    std::uint32_t* data() { return words_; }
    std::uint32_t& operator[](std::size_t i) { return words_[i]; }

private:
    std::uint32_t* words_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace pack

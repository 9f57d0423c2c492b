#pragma once
// Table sets: a header, the 19 lengths of the code-length code, then the
// code lengths of the set, each either a change against the previous set's
// length at its position (symbols 0-15) or a run (16: repeat the last
// length, 17 and 18: zeros). The writer mirrors the decoder's previous
// lengths so that every change it writes means what it meant to write.

#include <cstdint>
#include <vector>

#include "pack/bit_sink.h"
#include "pack/lz_symbols.h"

namespace pack {

struct TableSetHeader {
    bool multimedia = false;
    std::uint32_t channels = 1;  // multimedia only, 1..4
};

class TableSetCoder {
public:
    TableSetCoder() { reset(); }
    // What a reset of the decoder leaves: all previous lengths zero.
    void reset();

    // Bits the set would take, with the cheaper of the two keep-flag choices.
    std::uint64_t costBits(const TableSetHeader& header,
                           const std::vector<std::uint8_t>& lengths) const;

    // Writes the set with the cheaper choice and updates the previous
    // lengths as the decoder does. Returns true when it was written as
    // changes (keep flag set).
    bool write(BitSink& sink, const TableSetHeader& header,
               const std::vector<std::uint8_t>& lengths);

    const std::uint8_t* previousLengths() const { return previous_; }
    // As if `lengths` had been the last set written.
    void assumePrevious(const std::vector<std::uint8_t>& lengths);

private:
    struct Plan;
    void plan(const std::uint8_t* lengths, std::size_t count, bool keep, Plan& out) const;
    std::uint8_t previous_[kMaxTableSize];
    bool previousAllZero_ = true;
};

}  // namespace pack

#pragma once
// The stream encoder's plan: chunks of entries, each coded either as LZ codes
// or as multimedia residuals, grouped into blocks that share a table set.

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "pack/compact_path.h"
#include "pack/lz_code.h"
#include "pack/symbol_prices.h"
#include "pack/table_set.h"

namespace pack {

// Residual counts of a multimedia run, per channel.
struct AudioCounts {
    std::uint32_t channels = 0;
    std::array<std::array<std::uint32_t, kAudioSymbols>, kMaxChannels> freq{};

    void add(const AudioCounts& other);
};

struct Segment {
    std::size_t entry = 0;
    std::size_t begin = 0;  // stream offsets
    std::size_t end = 0;
    bool multimedia = false;
    std::uint32_t channels = 0;
    bool literalsOnly = false;  // LZ: every byte a literal, kept as no path at all
    // LZ: the parse. Its codes follow from it and from the match history
    // the segments before leave, so they are worked out where they are
    // needed (counted for the grouping, then written) and never stored.
    CompactPath path;
    std::vector<std::uint8_t> residuals;  // multimedia, one per byte
    std::size_t block = 0;
};

struct Block {
    bool multimedia = false;
    std::uint32_t channels = 0;
    LzStatistics lz;
    AudioCounts audio;
    std::uint64_t bits = 0;             // data and a stand-alone table set with its own code
    std::size_t bytes = 0;              // of the stream
    std::vector<std::uint8_t> lengths;  // the table set, final
    // LZ: what the decoder is taken to hold before the block's table set
    // (the block before, as its counts stood when this one began), so
    // that a set written as changes is priced as such, the same way each
    // time the block grows.
    TableSetCoder tablesBefore;
};

// Code lengths of the set for these counts.
std::vector<std::uint8_t> lzLengths(const LzStatistics& stats);
std::vector<std::uint8_t> audioLengths(const AudioCounts& counts);

// Bits of the data plus those of a stand-alone table set for these counts,
// the code built once for both.
std::uint64_t lzBlockBits(const LzStatistics& stats);
// The same with the table set written after the sets `tables` has seen:
// as changes against the last one where that is cheaper.
std::uint64_t lzBlockBits(const LzStatistics& stats, const TableSetCoder& tables);
std::uint64_t audioBlockBits(const AudioCounts& counts);

// Joins neighbouring segments of the same kind into blocks while one table
// set for both costs less than two, as the segments come in stream order.
// An LZ block's set is priced as changes against the block before where
// that is cheaper, as it will be written: on the benchmark corpus and the
// sample product that cuts a little more often, 0.05 % smaller.
// A block takes at most kMaxBlockBytes of the stream, so that the segments
// waiting for their block to be final stay few; a table set costs well
// under 0.01 % of that. (A block that another follows needs a code for the
// new-tables symbol, which on incompressible data costs one literal a bit:
// about 0.05 % of the block, so blocks are not cut much smaller.)
class BlockGrouper {
public:
    static constexpr std::size_t kMaxBlockBytes = 4 * 1024 * 1024;

    // Sets s.block, an index over every block so far. `lz`: the counts of
    // the segment's codes (LZ segments only).
    void add(Segment& s, const LzStatistics& lz);
    // No segment follows: the last block is final too.
    void finish();

    // Blocks below this have their final code lengths: a block that
    // another follows gets a code for the new-tables symbol, and every
    // table keeps at least two codes, one of them not the new-tables symbol.
    std::size_t finalCount() const { return final_; }
    const Block& block(std::size_t index) const { return blocks_[index - base_]; }
    // Blocks below `index` are no longer needed.
    void dropBefore(std::size_t index);

private:
    void close(std::size_t index, bool followed);

    std::deque<Block> blocks_;
    std::size_t base_ = 0;   // index of blocks_.front()
    std::size_t final_ = 0;  // blocks below are final
    // Channel of the first byte of the next multimedia segment, as the
    // decoder will have it: a multimedia table set resets it when out of range.
    std::uint32_t channel_ = 0;
};

}  // namespace pack

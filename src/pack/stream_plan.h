#pragma once
// The stream encoder's plan: chunks of entries, each coded either as LZ codes
// or as multimedia residuals, grouped into blocks that share a table set.

#include <array>
#include <cstdint>
#include <vector>

#include "pack/lz_code.h"
#include "pack/lz_path.h"
#include "pack/symbol_prices.h"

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
    LzPath path;                          // LZ: the parse, before its codes are fixed
    std::vector<LzCode> codes;            // LZ
    std::vector<std::uint8_t> residuals;  // multimedia, one per byte
    std::size_t block = 0;
};

struct Block {
    bool multimedia = false;
    std::uint32_t channels = 0;
    LzStatistics lz;
    AudioCounts audio;
    std::uint64_t bits = 0;             // data and a stand-alone table set with its own code
    std::vector<std::uint8_t> lengths;  // the table set, final
};

// Code lengths of the set for these counts.
std::vector<std::uint8_t> lzLengths(const LzStatistics& stats);
std::vector<std::uint8_t> audioLengths(const AudioCounts& counts);

// Bits of the data plus those of a stand-alone table set for these counts,
// the code built once for both.
std::uint64_t lzBlockBits(const LzStatistics& stats);
std::uint64_t audioBlockBits(const AudioCounts& counts);

// Joins neighbouring segments of the same kind into blocks while one table
// set for both costs less than two.
std::vector<Block> groupIntoBlocks(std::vector<Segment>& segments);

// Final code lengths of each block: a block that another follows gets a code
// for the new-tables symbol, and every table keeps at least two codes, one of
// them not the new-tables symbol.
void finishBlockTables(std::vector<Block>& blocks);

}  // namespace pack

#pragma once
// The stream encoder's plan: chunks of entries, each coded either as LZ codes
// or as multimedia residuals, grouped into blocks that share a table set.

#include <cstdint>
#include <vector>

#include "pack/lz_code.h"
#include "pack/symbol_prices.h"

namespace pack {

struct Segment {
    std::size_t entry = 0;
    std::size_t begin = 0;  // stream offsets
    std::size_t end = 0;
    bool multimedia = false;
    std::uint32_t channels = 0;
    std::vector<LzCode> codes;            // LZ
    std::vector<std::uint8_t> residuals;  // multimedia, one per byte
    std::size_t block = 0;
};

struct Block {
    bool multimedia = false;
    std::uint32_t channels = 0;
    LzStatistics lz;
    std::vector<std::vector<std::uint32_t>> audio;  // per channel, 257 counts
    std::uint64_t bits = 0;                         // data bits with its own code
    std::uint64_t tableBits = 0;
    std::vector<std::uint8_t> lengths;  // the table set, final
};

// Bits of the data and of a stand-alone table set for these counts.
std::uint64_t lzDataBits(const LzStatistics& stats);
std::vector<std::uint8_t> lzLengths(const LzStatistics& stats);
std::uint64_t audioDataBits(const std::vector<std::vector<std::uint32_t>>& freq);
std::vector<std::uint8_t> audioLengths(const std::vector<std::vector<std::uint32_t>>& freq);
std::uint64_t standaloneTableBits(bool multimedia, std::uint32_t channels,
                                  const std::vector<std::uint8_t>& lengths);

// Joins neighbouring segments of the same kind into blocks while one table
// set for both costs less than two.
std::vector<Block> groupIntoBlocks(std::vector<Segment>& segments);

// Final code lengths of each block: a block that another follows gets a code
// for the new-tables symbol, and every table keeps at least two codes, one of
// them not the new-tables symbol.
void finishBlockTables(std::vector<Block>& blocks);

}  // namespace pack

#pragma once
// What the writer did, for tests and for the curious: how the data was cut
// into blocks and table sets, and which kinds of codes carried it.

#include <cstdint>

namespace pack {

struct WriterStats {
    std::uint64_t directories = 0;
    std::uint64_t files = 0;
    std::uint64_t packedEntries = 0;  // entries with method 0x35 and data
    std::uint64_t storedEntries = 0;  // entries with method 0x30 and data
    std::uint64_t encryptedEntries = 0;
    std::uint64_t inputBytes = 0;
    std::uint64_t packedBytes = 0;  // all packed data, padding included

    std::uint64_t blocks = 0;  // runs of data coded with one table set
    std::uint64_t lzBlocks = 0;
    std::uint64_t multimediaBlocks = 0;
    std::uint64_t multimediaBlocksByChannels[5] = {};  // index = channel count
    std::uint64_t modeSwitches = 0;                    // LZ to multimedia or back
    std::uint64_t tableSets = 0;                       // table sets written
    std::uint64_t deltaTableSets = 0;                  // of which written as changes (keep flag)
    std::uint64_t midEntryTableSets = 0;               // after a new-tables code inside an entry
    std::uint64_t endOfEntryTableSets = 0;             // read by the decoder's end-of-entry check
    std::uint64_t entryStartTableSets = 0;  // new-tables code first thing in a solid entry

    std::uint64_t literals = 0;
    std::uint64_t repeatLast = 0;         // code 256
    std::uint64_t recentMatches[4] = {};  // codes 257..260
    std::uint64_t shortMatches = 0;       // codes 261..268
    std::uint64_t longMatches = 0;        // codes 270..297
    std::uint64_t multimediaBytes = 0;
    std::uint64_t farMatches[3] = {};  // matches at distances >= 257, 8192, 262144
    std::uint64_t maxDistance = 0;
};

}  // namespace pack

#pragma once
// The RAR 2.0 decoder's process-wide record: input buffer, decode tables,
// table-set state, window positions, recent distances and the multimedia
// predictor's channels. One entry is decoded at a time.

#include <cstdint>

#include "format/audio_model.h"
#include "format/input_buffer.h"
#include "format/lz_alphabet.h"
#include "format/table_header.h"

namespace unpack {
// Codes of up to kQuickBits bits decode through one lookup on the first
// kQuickBits bits of the peeked value; longer ones through the limits.
constexpr std::uint32_t kQuickBits = 10;
}  // namespace unpack

struct DecodeTable {
    std::uint32_t symbolCount;
    // The quick table is indexed by the first quickBits bits: kQuickBits, or
    // fewer where no code needs them all (see buildDecodeTable). A record
    // cleared to zeros reads as a table of one entry, 0, whose every decode
    // takes the limits.
    std::uint32_t quickBits;
    // Which build made the record: a number no other build in the process
    // took (never 0), so that a table made from the record (the LZ runs')
    // is known to be current by this number and the record's address,
    // without its entries being compared. A record cleared to zeros carries
    // 0, which no build gives.
    std::uint32_t build;
    std::uint32_t limits[16];
    std::uint32_t positions[16];
    std::uint32_t symbols[rar20::kMainSymbols];  // the largest alphabet
    // Built with the rest: for each value of the first quickBits bits,
    // the symbol shifted left by 4 and the code length in the low 4 bits when
    // the code is no longer than those bits, else 0. Entries past the first
    // 2^quickBits are not part of the table.
    std::uint16_t quick[1u << unpack::kQuickBits];
};

struct UnpackState {
    // Bit input.
    std::uint8_t inputBuffer[rar20::kInputBufferSize];
    std::int32_t inputPos;
    std::int32_t inputBit;
    std::int32_t inputTop;
    // Valid bytes in inputBuffer, kept beside inputTop (which follows the
    // format's own rule) so that the loop can tell when the packed data of
    // an entry is used up.
    std::int32_t inputEnd;

    // Decode tables.
    DecodeTable mainTable;
    DecodeTable distanceTable;
    DecodeTable recentLengthTable;
    DecodeTable codeLengthTable;
    DecodeTable audioTables[rar20::kMaxChannels];

    // Table sets and mode.
    std::uint8_t previousLengths[rar20::kMaxTableSize];
    std::int32_t audioMode;
    std::int32_t channelCount;
    std::int32_t currentChannel;

    // LZ window and matches.
    std::uint8_t* window;
    std::uint32_t writePos;
    std::uint32_t flushedPos;
    std::uint32_t recentDistances[4];
    std::uint32_t recentIndex;
    std::uint32_t lastDistance;
    std::uint32_t lastLength;

    // Multimedia predictor.
    AudioChannel audioChannels[rar20::kMaxChannels];
    std::int32_t channelDelta;
};

extern UnpackState unpackState;

#pragma once
// The RAR 2.0 decoder's process-wide record: input buffer, decode tables,
// table-set state, window positions, recent distances and the multimedia
// predictor's channels. One entry is decoded at a time.

#include <cstdint>

namespace unpack {
constexpr std::uint32_t kInputBufferSize = 8192;
constexpr std::uint32_t kCarriedBytes = 32;          // kept across a later fill
constexpr std::uint32_t kWindowMask = 0xFFFFF;       // 1 MB window

constexpr std::uint32_t kMainSymbols = 298;
constexpr std::uint32_t kDistanceSymbols = 48;
constexpr std::uint32_t kRecentLengthSymbols = 28;
constexpr std::uint32_t kCodeLengthSymbols = 19;
constexpr std::uint32_t kAudioSymbols = 257;
constexpr std::uint32_t kMaxChannels = 4;
constexpr std::uint32_t kLzTableSize = kMainSymbols + kDistanceSymbols + kRecentLengthSymbols;
constexpr std::uint32_t kMaxTableSize = kAudioSymbols * kMaxChannels;  // 1028

// Codes of up to kQuickBits bits decode through one lookup on the first
// kQuickBits bits of the peeked value; longer ones through the limits.
constexpr std::uint32_t kQuickBits = 10;

constexpr std::uint32_t kAudioNewTables = 256;
constexpr std::uint32_t kLzNewTables = 269;
}  // namespace unpack

struct DecodeTable {
    std::uint32_t symbolCount;
    std::uint32_t limits[16];
    std::uint32_t positions[16];
    std::uint32_t symbols[unpack::kMainSymbols];  // the largest alphabet
    // Built with the rest: for each value of the first kQuickBits bits, the
    // symbol shifted left by 4 and the code length in the low 4 bits when
    // the length is kQuickBits or less, else 0.
    std::uint16_t quick[1u << unpack::kQuickBits];
};

struct AudioChannel {
    std::int32_t weights[5];
    std::int32_t deltas[4];
    std::int32_t lastDelta;
    std::uint32_t errorSums[11];
    std::int32_t byteCount;
    std::int32_t lastByte;
};

struct UnpackState {
    // Bit input.
    std::uint8_t inputBuffer[unpack::kInputBufferSize];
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
    DecodeTable audioTables[unpack::kMaxChannels];

    // Table sets and mode.
    std::uint8_t previousLengths[unpack::kMaxTableSize];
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
    AudioChannel audioChannels[unpack::kMaxChannels];
    std::int32_t channelDelta;
};

extern UnpackState unpackState;

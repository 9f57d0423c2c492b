#include "unpack/code_tables.h"

#include <cstring>

#include "unpack/bit_input.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"

namespace {

constexpr std::int32_t kRefillBeforeHeader = 8167;
constexpr std::int32_t kRefillBeforeLength = 8187;

constexpr std::uint32_t kRepeatPrevious = 16;
constexpr std::uint32_t kShortZeroRun = 17;
constexpr std::uint32_t kLongZeroRun = 18;

std::uint32_t decodeWith(const DecodeTable& table)
{
    return plainDecoding() ? decodeSymbolPlain(table) : decodeSymbol(table);
}

}  // namespace

void readCodeTables()
{
    using namespace unpack;
    UnpackState& s = unpackState;

    if (s.inputPos > kRefillBeforeHeader)
        refillInput(false);

    const std::uint32_t header = peekBits();
    s.audioMode = (header & 0x8000) != 0;
    if ((header & 0x4000) == 0)
        std::memset(s.previousLengths, 0, sizeof s.previousLengths);
    skipBits(2);

    std::uint32_t tableSize = kLzTableSize;
    if (s.audioMode) {
        s.channelCount = static_cast<std::int32_t>(((header >> 12) & 3) + 1);
        if (s.currentChannel >= s.channelCount)
            s.currentChannel = 0;
        skipBits(2);
        tableSize = kAudioSymbols * static_cast<std::uint32_t>(s.channelCount);
    }

    std::uint8_t codeLengthLengths[kCodeLengthSymbols];
    for (std::uint32_t i = 0; i < kCodeLengthSymbols; ++i) {
        codeLengthLengths[i] = static_cast<std::uint8_t>(peekBits() >> 12);
        skipBits(4);
    }
    buildDecodeTable(codeLengthLengths, s.codeLengthTable, kCodeLengthSymbols);

    // Positions past this set's size keep their previous values, so a later,
    // larger set read with the keep flag sees what was last written there.
    std::uint8_t lengths[kMaxTableSize];
    std::memcpy(lengths, s.previousLengths, sizeof lengths);

    std::uint32_t i = 0;
    while (i < tableSize) {
        if (s.inputPos > kRefillBeforeLength)
            refillInput(false);
        const std::uint32_t symbol = decodeWith(s.codeLengthTable);
        if (symbol < kRepeatPrevious) {
            lengths[i] = static_cast<std::uint8_t>((s.previousLengths[i] + symbol) & 15);
            ++i;
            continue;
        }

        std::uint32_t run;
        std::uint8_t value = 0;
        if (symbol == kRepeatPrevious) {
            run = readBits(2) + 3;
            // A repeat at the very first position has nothing to repeat.
            value = i > 0 ? lengths[i - 1] : 0;
        } else if (symbol == kShortZeroRun) {
            run = readBits(3) + 3;
        } else {
            run = readBits(7) + 11;
        }
        for (; run > 0; --run) {
            if (i >= tableSize)
                break;
            lengths[i++] = value;
        }
    }

    if (s.audioMode) {
        for (std::int32_t c = 0; c < s.channelCount; ++c)
            buildDecodeTable(lengths + kAudioSymbols * c, s.audioTables[c], kAudioSymbols);
    } else {
        buildDecodeTable(lengths, s.mainTable, kMainSymbols);
        buildDecodeTable(lengths + kMainSymbols, s.distanceTable, kDistanceSymbols);
        buildDecodeTable(lengths + kMainSymbols + kDistanceSymbols, s.recentLengthTable,
                         kRecentLengthSymbols);
    }
    std::memcpy(s.previousLengths, lengths, sizeof s.previousLengths);
}

void readTablesAtEnd()
{
    UnpackState& s = unpackState;
    if (static_cast<std::uint32_t>(s.inputTop) < static_cast<std::uint32_t>(s.inputPos) + 5)
        return;
    if (s.audioMode) {
        if (decodeWith(s.audioTables[s.currentChannel]) == unpack::kAudioNewTables)
            readCodeTables();
    } else {
        if (decodeWith(s.mainTable) == unpack::kLzNewTables)
            readCodeTables();
    }
}

#include "unpack/code_tables.h"

#include <cstring>

#include "unpack/always_inline.h"
#include "unpack/bit_input.h"
#include "unpack/bit_window.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"

namespace {

// format/input_buffer.h's thresholds, signed like the input position.
constexpr std::int32_t kRefillBeforeHeader =
    static_cast<std::int32_t>(rar20::kRefillBeforeTableHeader);
constexpr std::int32_t kRefillBeforeLength =
    static_cast<std::int32_t>(rar20::kRefillBeforeCodeLength);

// The bit position in locals for the code lengths' loop, and back in the
// record for each refill (which moves it) and after the loop: the same
// reads as peekBits and skipBits make, without a load and store of the
// record's position at every code.
struct LengthBits {
    const std::uint8_t* input;
    std::int32_t pos;
    std::int32_t bit;

    // The 32 bits from the position's byte on. A code length takes at most
    // a code of 15 bits and a run's extra bits (7 at most) after it, from
    // the position's bit (7 at most) on: 29 bits, all in this word, so that
    // each code length is read with one load. The position is at most
    // kRefillBeforeCodeLength here, so the word ends inside the buffer.
    KELMIRA_ALWAYS_INLINE std::uint32_t word() const
    {
        return unpack::loadBigEndian32(input + pos);
    }
    // The 16 bits that peekBits would give, `skipped` bits after the
    // position, from its word.
    KELMIRA_ALWAYS_INLINE std::uint32_t peek(std::uint32_t word, std::uint32_t skipped) const
    {
        return (word << (static_cast<std::uint32_t>(bit) + skipped)) >> 16;
    }
    KELMIRA_ALWAYS_INLINE void skip(std::uint32_t count)
    {
        bit += static_cast<std::int32_t>(count);
        pos += bit >> 3;
        bit &= 7;
    }
};

}  // namespace

void readCodeTables()
{
    using namespace rar20;
    UnpackState& s = unpackState;

    if (s.inputPos > kRefillBeforeHeader)
        refillInput(false);

    const std::uint32_t header = peekBits();
    s.audioMode = (header & kTableMultimediaBit) != 0;
    if ((header & kTableKeepBit) == 0)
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
        codeLengthLengths[i] = static_cast<std::uint8_t>(peekBits() >> (16 - kCodeLengthBits));
        skipBits(kCodeLengthBits);
    }
    buildDecodeTable(codeLengthLengths, s.codeLengthTable, kCodeLengthSymbols, QuickWidth::fitted);

    // The lengths are decoded in place: a change at position i reads the
    // previous length there before it is overwritten, and a repeat reads
    // the length just written before it. Positions past this set's size keep
    // their previous values, so a later, larger set read with the keep flag
    // sees what was last written there.
    std::uint8_t* const lengths = s.previousLengths;
    LengthBits in{s.inputBuffer, s.inputPos, s.inputBit};
    std::uint32_t i = 0;
    while (i < tableSize) {
        if (in.pos > kRefillBeforeLength) {
            s.inputPos = in.pos;
            s.inputBit = in.bit;
            refillInput(false);
            in.pos = s.inputPos;
        }
        const std::uint32_t word = in.word();
        const std::uint32_t entry = decodePackedInline(s.codeLengthTable, in.peek(word, 0));
        const std::uint32_t codeBits = entry & 15;
        const std::uint32_t symbol = entry >> 4;
        if (symbol < kRepeatPrevious) {
            in.skip(codeBits);
            lengths[i] = static_cast<std::uint8_t>((lengths[i] + symbol) & 15);
            ++i;
            continue;
        }

        const std::uint32_t extra = runExtraBits(symbol);
        const std::uint32_t run = (in.peek(word, codeBits) >> (16 - extra)) + shortestRun(symbol);
        in.skip(codeBits + extra);
        std::uint8_t value = 0;
        // A repeat at the very first position has nothing to repeat.
        if (symbol == kRepeatPrevious && i > 0)
            value = lengths[i - 1];
        const std::uint32_t end = run < tableSize - i ? i + run : tableSize;
        std::memset(lengths + i, value, end - i);
        i = end;
    }
    s.inputPos = in.pos;
    s.inputBit = in.bit;

    if (s.audioMode) {
        for (std::int32_t c = 0; c < s.channelCount; ++c)
            buildDecodeTable(lengths + kAudioSymbols * c, s.audioTables[c], kAudioSymbols,
                             QuickWidth::fitted);
    } else {
        // The LZ loop reads these by their own widths (RunTable in fast_loop.cpp).
        buildDecodeTable(lengths, s.mainTable, kMainSymbols, QuickWidth::fitted);
        buildDecodeTable(lengths + kMainSymbols, s.distanceTable, kDistanceSymbols,
                         QuickWidth::fitted);
        buildDecodeTable(lengths + kMainSymbols + kDistanceSymbols, s.recentLengthTable,
                         kRecentLengthSymbols, QuickWidth::fitted);
    }
}

void readTablesAtEnd()
{
    UnpackState& s = unpackState;
    if (static_cast<std::uint32_t>(s.inputTop) < static_cast<std::uint32_t>(s.inputPos) + 5)
        return;
    if (s.audioMode) {
        if (decodeSymbol(s.audioTables[s.currentChannel]) == rar20::kAudioNewTables)
            readCodeTables();
    } else {
        if (decodeSymbol(s.mainTable) == rar20::kLzNewTables)
            readCodeTables();
    }
}

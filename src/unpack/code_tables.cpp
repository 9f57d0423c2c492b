#include "unpack/code_tables.h"

#include <cstring>

#include "unpack/always_inline.h"
#include "unpack/bit_input.h"
#include "unpack/bit_window.h"
#include "unpack/decode_table.h"
#include "unpack/lz_run_entries.h"
#include "unpack/unpack.h"

namespace {

// format/input_buffer.h's thresholds, signed like the input position.
constexpr std::int32_t kRefillBeforeHeader =
    static_cast<std::int32_t>(rar20::kRefillBeforeTableHeader);
constexpr std::int32_t kRefillBeforeLength =
    static_cast<std::int32_t>(rar20::kRefillBeforeCodeLength);

// The bit position in one local for the code lengths' loops (bytes times
// 8 plus the bit), and back in the record for each refill (which moves it)
// and after the loops: the same reads as peekBits and skipBits make, without
// a load and store of the record's position at every code.
struct LengthBits {
    const std::uint8_t* input;
    std::uint32_t at;

    std::int32_t pos() const { return static_cast<std::int32_t>(at >> 3); }
    // The 32 bits from the position's bit on, the lowest (8 - the bit) of
    // them 0. A code length takes at most a code of 15 bits and a run's
    // extra bits (7 at most) after it, 22 bits, all in this word, so that
    // each code length is read with one load. The position is at most
    // kRefillBeforeCodeLength here, so the 4 bytes end inside the buffer.
    KELMIRA_ALWAYS_INLINE std::uint32_t word() const
    {
        return unpack::loadBigEndian32(input + (at >> 3)) << (at & 7);
    }
    KELMIRA_ALWAYS_INLINE void skip(std::uint32_t count) { at += count; }
    void store(UnpackState& s) const
    {
        s.inputPos = static_cast<std::int32_t>(at >> 3);
        s.inputBit = static_cast<std::int32_t>(at & 7);
    }
    void load(const UnpackState& s)
    {
        at = static_cast<std::uint32_t>(s.inputPos) * 8 + static_cast<std::uint32_t>(s.inputBit);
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

    // The 19 code-length lengths take 76 bits and follow the header with no
    // refill test between them: the header's test left room for them.
    LengthBits in{s.inputBuffer, 0};
    in.load(s);
    std::uint8_t codeLengthLengths[kCodeLengthSymbols];
    for (std::uint32_t i = 0; i < kCodeLengthSymbols; ++i) {
        codeLengthLengths[i] = static_cast<std::uint8_t>(in.word() >> (32 - kCodeLengthBits));
        in.skip(kCodeLengthBits);
    }
    const DecodeTable& codes = s.codeLengthTable;
    buildDecodeTable(codeLengthLengths, s.codeLengthTable, kCodeLengthSymbols, QuickWidth::fitted);
    // The fitted width is at least 1 bit.
    const std::uint16_t* const quick = codes.quick;
    const std::uint32_t quickShift = 32 - codes.quickBits;

    // The lengths are decoded in place: a change at position i reads the
    // previous length there before it is overwritten, and a repeat reads
    // the length just written before it. Positions past this set's size keep
    // their previous values, so a later, larger set read with the keep flag
    // sees what was last written there.
    std::uint8_t* const lengths = s.previousLengths;
    std::uint32_t i = 0;
    while (i < tableSize) {
        if (in.pos() > kRefillBeforeLength) {
            in.store(s);
            refillInput(false);
            in.load(s);
        }
        const std::uint32_t word = in.word();
        std::uint32_t entry = quick[word >> quickShift];
        if (entry == 0)
            entry = decodePackedLong(codes, word >> 16);
        const std::uint32_t codeBits = entry & 15;
        const std::uint32_t symbol = entry >> 4;
        if (symbol < kRepeatPrevious) {
            in.skip(codeBits);
            lengths[i] = static_cast<std::uint8_t>((lengths[i] + symbol) & 15);
            ++i;
            continue;
        }

        // A run's extra bits are 2 to 7, so the shift below is less than 32.
        const std::uint32_t extra = runExtraBits(symbol);
        const std::uint32_t run = ((word << codeBits) >> (32 - extra)) + shortestRun(symbol);
        in.skip(codeBits + extra);
        std::uint8_t value = 0;
        // A repeat at the very first position has nothing to repeat.
        if (symbol == kRepeatPrevious && i > 0)
            value = lengths[i - 1];
        const std::uint32_t end = run < tableSize - i ? i + run : tableSize;
        std::memset(lengths + i, value, end - i);
        i = end;
    }
    in.store(s);

    if (s.audioMode) {
        for (std::int32_t c = 0; c < s.channelCount; ++c)
            buildDecodeTable(lengths + kAudioSymbols * c, s.audioTables[c], kAudioSymbols,
                             QuickWidth::fitted);
    } else {
        // The LZ runs' entry tables are made with the main and distance
        // tables; the recent lengths are read through their own quick table,
        // by its own width (RunTable in fast_loop.cpp).
        unpack::buildLzDecodeTables(lengths, s.mainTable, s.distanceTable);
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

#pragma once
// The build of a decode table, open to a second table filled in the same
// pass: each code's quick block is handed to a sink as it is stored, so that
// a table of other entries by the same first bits (the LZ runs') is made
// from the codes themselves instead of by a second walk over the quick
// entries. buildDecodeTable is this build with a sink that does nothing.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unpack/always_inline.h"
#include "unpack/unpack_state.h"

namespace unpack {
namespace table_build {

// The fewest first bits that a fitted quick table can be indexed by: the
// longest code length in use, or the first length whose limit is clipped
// (every 16-bit value ends its search there or before), whichever comes
// first, and at most kQuickBits. With no codes at all, one bit (the table's
// entries are then all 0 and every decode takes the limits).
inline std::uint32_t fittedQuickBits(const DecodeTable& table, const std::uint32_t* lengthCount)
{
    std::uint32_t longest = 1;
    for (std::uint32_t length = 1; length <= kQuickBits; ++length) {
        if (lengthCount[length] != 0)
            longest = length;
        if (table.limits[length] == 0xFFFF)
            return length;
    }
    for (std::uint32_t length = kQuickBits + 1; length < 16; ++length)
        if (lengthCount[length] != 0)
            return kQuickBits;
    return longest;
}

// Whether the 8 lengths from `lengths` on are all 0 (taken modulo 16).
KELMIRA_ALWAYS_INLINE bool eightUnused(const std::uint8_t* lengths)
{
    std::uint64_t eight;
    std::memcpy(&eight, lengths, sizeof eight);
    return (eight & 0x0F0F0F0F0F0F0F0Full) == 0;
}

// How many of the `count` symbols have each code length (taken modulo 16),
// without a branch per symbol: which symbols of a table set are coded
// follows no pattern a branch predictor learns, and a test per symbol
// mispredicted about once in ten. Four counts in turn, so that a run of
// equal lengths does not wait on one counter's increments. Eight unused
// symbols in a row (the literals a text never has, the long distances of a
// short entry) are counted with one test.
inline void countLengths(const std::uint8_t* lengths, std::uint32_t count,
                         std::uint32_t* lengthCount)
{
    if (count < 64) {
        // The code-length and recent-length alphabets: too few symbols for
        // four counts, whose clearing and sum would cost more than the
        // waits they save.
        for (std::uint32_t length = 0; length < 16; ++length)
            lengthCount[length] = 0;
        for (std::uint32_t symbol = 0; symbol < count; ++symbol)
            ++lengthCount[lengths[symbol] & 15];
        return;
    }
    std::uint32_t counts[4][16] = {};
    std::uint32_t symbol = 0;
    for (; symbol + 8 <= count; symbol += 8) {
        if (eightUnused(lengths + symbol)) {
            counts[0][0] += 8;
            continue;
        }
        for (std::uint32_t half = symbol; half < symbol + 8; half += 4) {
            ++counts[0][lengths[half] & 15];
            ++counts[1][lengths[half + 1] & 15];
            ++counts[2][lengths[half + 2] & 15];
            ++counts[3][lengths[half + 3] & 15];
        }
    }
    for (; symbol < count; ++symbol)
        ++counts[0][lengths[symbol] & 15];
    for (std::uint32_t length = 0; length < 16; ++length)
        lengthCount[length] =
            counts[0][length] + counts[1][length] + counts[2][length] + counts[3][length];
}

// The limits and positions from the counts; the counts of length 0 (the
// unused symbols) are left out of both.
inline void setLimits(DecodeTable& table, const std::uint32_t* lengthCount)
{
    table.limits[0] = 0;
    table.positions[0] = 0;
    std::uint32_t code = 0;
    std::uint32_t position = 0;
    // Unrolled, so that each limit's shift is a constant one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 15
#elif defined(__clang__)
#pragma unroll
#endif
    for (std::uint32_t length = 1; length < 16; ++length) {
        code = 2 * (code + lengthCount[length]);
        const std::uint32_t limit = code << (15 - length);
        table.limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
        table.positions[length] = position;
        position += lengthCount[length];
    }
}

// Stores the coded symbols in order of length, then number, and clears the
// slots past them: those are reachable only through an incomplete code, and
// clearing them keeps such a decode from depending on what an earlier build
// left there. A coded symbol is stored without a branch on its length; the
// unused ones go to a slot past the coded symbols, which the clear then
// overwrites, and eight unused in a row are passed over with one test.
inline void placeSymbols(const std::uint8_t* lengths, std::uint32_t count, DecodeTable& table,
                         std::uint32_t coded)
{
    std::uint32_t cursor[16];
    cursor[0] = coded;
    for (std::uint32_t length = 1; length < 16; ++length)
        cursor[length] = table.positions[length];
    std::uint32_t symbol = 0;
    for (; symbol + 8 <= count; symbol += 8) {
        if (eightUnused(lengths + symbol))
            continue;
        // The length is read once: the store of a symbol could, for all the
        // compiler knows, change the byte lengths it was read from.
        for (std::uint32_t s = symbol; s < symbol + 8; ++s) {
            const std::uint32_t length = lengths[s] & 15u;
            table.symbols[cursor[length]++] = s;
        }
    }
    for (; symbol < count; ++symbol) {
        const std::uint32_t length = lengths[symbol] & 15u;
        table.symbols[cursor[length]++] = symbol;
    }
    // The unused ones may have been stored up to cursor[0]; from `coded` on
    // the slots are cleared, as far as the alphabet goes.
    std::memset(table.symbols + coded, 0, (count - coded) * sizeof table.symbols[0]);
}

// `count` (a power of two, at least 4) quick entries of one value from `to`
// on, 16 bytes to a store where the target has them, four stores to a turn
// from 32 entries on.
KELMIRA_ALWAYS_INLINE void storeRepeated(std::uint16_t* to, std::uint32_t count,
                                         std::uint16_t entry)
{
#if defined(__SSE2__)
    if (count >= 8) {
        const __m128i eight = _mm_set1_epi16(static_cast<short>(entry));
        if (count < 32) {
            for (std::uint32_t i = 0; i < count; i += 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), eight);
            return;
        }
        for (std::uint32_t i = 0; i < count; i += 32) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), eight);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), eight);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), eight);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 24), eight);
        }
        return;
    }
#endif
    const std::uint64_t four = entry * std::uint64_t{0x0001000100010001};
    for (std::uint32_t i = 0; i < count; i += 4)
        std::memcpy(to + i, &four, sizeof four);
}

// Fills the quick table for its first `bits` bits: tells `sink` the width
// (sink.start(bits)), then hands it each code's block as sink.one(entry
// index, quick entry) for a code of `bits` bits and sink.block(first entry,
// entry count, quick entry) for a shorter one, and the entries no code of
// `bits` bits or fewer covers as sink.none(first, count).
//
// For those bits p, every 16-bit value w that starts with them meets the
// limits 1 to `bits` alike: an unclipped limit of length L is a multiple of
// 2^(16 - L), and the clipped 0xFFFF lies above every w, whose lowest bit is
// clear. So when the search for the smallest of p's values ends at a length
// of `bits` or less, it ends there for all of them, and so does the index,
// which depends on the first `length` bits only. The limits never decrease,
// so the balanced search agrees with the upward one used here. Where the
// search goes past `bits`, the entry is 0; fittedQuickBits chooses `bits` so
// that no code lies between it and kQuickBits, where the long search starts.
template <typename Sink>
KELMIRA_ALWAYS_INLINE void fillQuickTable(DecodeTable& table, std::uint32_t bits, Sink& sink)
{
    const std::uint32_t entries = 1u << bits;
    const std::uint32_t shift = 16 - bits;
    sink.start(bits);
    // The first bits p end on length L when p << shift lies below
    // limits[L] and not below limits[L - 1]: from the end of the range of
    // L - 1 up to limits[L] / 2^shift, rounded up. A limit of a length up
    // to `bits` that is not clipped is a multiple of 2^(16 - L), so that
    // range starts at limits[L - 1] / 2^shift exactly, and within it the
    // index grows by one every 2^(bits - L) values of p (one code of
    // length L). A clipped limit ends the ranges: all p lie below it, and
    // `entries` is a multiple of every step. So every code's block is
    // whole: 2^(bits - L) entries from a multiple of that on.
    std::uint32_t p = 0;
    for (std::uint32_t length = 1; length <= bits && p < entries; ++length) {
        std::uint32_t end = (table.limits[length] + (1u << shift) - 1) >> shift;
        if (end > entries)
            end = entries;
        if (p >= end)
            continue;
        const std::uint32_t step = 1u << (bits - length);
        std::uint32_t index =
            table.positions[length] + (((p << shift) - table.limits[length - 1]) >> (16 - length));
        if (step == 1) {
            // The longest codes, one entry each: most of a large table.
            for (; p < end; ++p, ++index) {
                const std::uint32_t symbol = table.symbols[index < table.symbolCount ? index : 0];
                const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
                table.quick[p] = entry;
                sink.one(p, entry);
            }
            continue;
        }
        for (; p < end; p += step, ++index) {
            const std::uint32_t symbol = table.symbols[index < table.symbolCount ? index : 0];
            const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
            if (step >= 4) {
                storeRepeated(table.quick + p, step, entry);
            } else {
                table.quick[p] = entry;
                table.quick[p + 1] = entry;
            }
            sink.block(p, step, entry);
        }
    }
    if (p < entries) {
        std::memset(&table.quick[p], 0, (entries - p) * sizeof table.quick[0]);
        sink.none(p, entries - p);
    }
    table.quickBits = bits;
}

// A sink for a decode table alone.
struct NoSink {
    KELMIRA_ALWAYS_INLINE void start(std::uint32_t) {}
    KELMIRA_ALWAYS_INLINE void one(std::uint32_t, std::uint16_t) {}
    KELMIRA_ALWAYS_INLINE void block(std::uint32_t, std::uint32_t, std::uint16_t) {}
    KELMIRA_ALWAYS_INLINE void none(std::uint32_t, std::uint32_t) {}
};

// The number of the next build (DecodeTable::build): one count for all the
// process's tables, never 0, so that a record cleared to zeros, or one last
// built at another address, is never taken for a build it was not.
inline std::uint32_t lastBuild = 0;
inline std::uint32_t nextBuild()
{
    if (++lastBuild == 0)
        lastBuild = 1;
    return lastBuild;
}

// Builds `table` from `count` code lengths of 0 to 15 (taken modulo 16),
// its quick table `width` wide or fitted, as buildDecodeTable does, with
// every quick block handed to `sink` too.
template <typename Sink>
KELMIRA_ALWAYS_INLINE void buildWith(const std::uint8_t* lengths, DecodeTable& table,
                                     std::uint32_t count, bool fitted, Sink& sink)
{
    std::uint32_t lengthCount[16];
    countLengths(lengths, count, lengthCount);
    const std::uint32_t coded = count - lengthCount[0];
    setLimits(table, lengthCount);
    placeSymbols(lengths, count, table, coded);
    table.symbolCount = count;
    fillQuickTable(table, fitted ? fittedQuickBits(table, lengthCount) : kQuickBits, sink);
    table.build = nextBuild();
}

}  // namespace table_build
}  // namespace unpack

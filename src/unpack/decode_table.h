#pragma once
// Canonical Huffman decode tables built from lists of code lengths.

#include <cstdint>

#include "unpack/always_inline.h"
#include "unpack/unpack_state.h"

// How wide a table's quick lookup is. A fitted one covers no more bits than
// the longest code that can be decoded needs (up to unpack::kQuickBits), so
// a set of short codes costs a few entries to build instead of
// 2^kQuickBits; a full one always covers kQuickBits bits. The decoder builds
// every table fitted; full ones are for the tests that hold both to the
// limits.
enum class QuickWidth { fitted, full };

// Builds `table` from `count` code lengths of 0 to 15 (taken modulo 16).
// Over-subscribed and incomplete sets are accepted as they come.
void buildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, std::uint32_t count,
                      QuickWidth width = QuickWidth::full);

// Consumes one code and returns its symbol: through the quick table, or
// the limits for a code longer than the quick table's bits.
std::uint32_t decodeSymbol(const DecodeTable& table);

// The symbol for the 16 peeked bits `bits` of a code that the quick table
// does not hold (its entry is 0); stores the code length in `length`.
// Consumes nothing.
std::uint32_t decodeLongCode(const DecodeTable& table, std::uint32_t bits, std::uint32_t& length);

// The symbol for the 16 peeked bits `bits`, and its code length in
// `length`. Consumes nothing; the caller skips `length` bits.
inline std::uint32_t decodePeeked(const DecodeTable& table, std::uint32_t bits,
                                  std::uint32_t& length)
{
    const std::uint32_t entry = table.quick[bits >> (16 - table.quickBits)];
    if (entry != 0) {
        length = entry & 15;
        return entry >> 4;
    }
    return decodeLongCode(table, bits, length);
}

// The search of the packed decodes below for a code that the quick table
// does not hold: the limits upward from kQuickBits + 1 to 14, then 15. A
// fitted quick table that is narrower than kQuickBits has no codes between
// its width and kQuickBits, whose limits therefore equal those at its width.
inline std::uint32_t decodePackedLong(const DecodeTable& table, std::uint32_t bits)
{
    const std::uint32_t w = bits & 0xFFFE;
    std::uint32_t length = unpack::kQuickBits + 1;
    while (length < 15 && w >= table.limits[length])
        ++length;
    std::uint32_t index =
        table.positions[length] + ((w - table.limits[length - 1]) >> (16 - length));
    if (index >= table.symbolCount)
        index = 0;
    return table.symbols[index] << 4 | length;
}

// The symbol for the 16 peeked bits `bits` as one value: the symbol shifted
// left by 4 and the code length (1 to 15) in the low 4 bits, as the quick
// table holds it. The search for a long code is in line, for loops that
// should make no call (and is kept in line where instrumentation for
// coverage and sanitizers would make the compiler call it, as an
// optimising build does not). The quick table is indexed by its own width;
// a record cleared to zeros (width 0) reads its one entry, 0.
KELMIRA_ALWAYS_INLINE std::uint32_t decodePackedInline(const DecodeTable& table, std::uint32_t bits)
{
    const std::uint32_t entry = table.quick[bits >> (16 - table.quickBits)];
    if (entry != 0)
        return entry;
    return decodePackedLong(table, bits);
}

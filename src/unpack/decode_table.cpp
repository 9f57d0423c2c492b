#include "unpack/decode_table.h"

#include <cstring>

#include "unpack/bit_input.h"

namespace {

// The index of the code of `length` bits that the 16 bits `w` (lowest bit
// cleared) begin with, or 0 when it lies past the alphabet.
std::uint32_t symbolIndex(const DecodeTable& table, std::uint32_t w, std::uint32_t length)
{
    std::uint32_t index =
        table.positions[length] + ((w - table.limits[length - 1]) >> (16 - length));
    if (index >= table.symbolCount)
        index = 0;
    return index;
}

// The fewest first bits that a fitted quick table can be indexed by: the
// longest code length in use, or the first length whose limit is clipped
// (every 16-bit value ends its search there or before), whichever comes
// first, and at most kQuickBits. With no codes at all, one bit (the table's
// entries are then all 0 and every decode takes the limits).
std::uint32_t fittedQuickBits(const DecodeTable& table, const std::uint32_t* lengthCount)
{
    std::uint32_t longest = 1;
    for (std::uint32_t length = 1; length <= unpack::kQuickBits; ++length) {
        if (lengthCount[length] != 0)
            longest = length;
        if (table.limits[length] == 0xFFFF)
            return length;
    }
    for (std::uint32_t length = unpack::kQuickBits + 1; length < 16; ++length)
        if (lengthCount[length] != 0)
            return unpack::kQuickBits;
    return longest;
}

// Fills the quick table for its first `bits` bits. For those bits p, every
// 16-bit value w that starts with them meets the limits 1 to `bits` alike:
// an unclipped limit of length L is a multiple of 2^(16 - L), and the
// clipped 0xFFFF lies above every w, whose lowest bit is clear. So when the
// search for the smallest of p's values ends at a length of `bits` or less,
// it ends there for all of them, and so does the index, which depends on the
// first `length` bits only. The limits never decrease, so the balanced
// search agrees with the upward one used here. Where the search goes past
// `bits`, the entry is 0; fittedQuickBits chooses `bits` so that no code
// lies between it and kQuickBits, where the long search starts.
void buildQuickTable(DecodeTable& table, std::uint32_t bits)
{
    const std::uint32_t entries = 1u << bits;
    const std::uint32_t shift = 16 - bits;
    // The first bits p end on length L when p << shift lies below
    // limits[L] and not below limits[L - 1]: from the end of the range of
    // L - 1 up to limits[L] / 2^shift, rounded up. A limit of a length up
    // to `bits` that is not clipped is a multiple of 2^(16 - L), so that
    // range starts at limits[L - 1] / 2^shift exactly, and within it the
    // index grows by one every 2^(bits - L) values of p (one code of
    // length L). A clipped limit ends the ranges: all p lie below it.
    std::uint32_t p = 0;
    for (std::uint32_t length = 1; length <= bits && p < entries; ++length) {
        std::uint32_t end = (table.limits[length] + (1u << shift) - 1) >> shift;
        if (end > entries)
            end = entries;
        const std::uint32_t step = 1u << (bits - length);
        std::uint32_t index =
            table.positions[length] + (((p << shift) - table.limits[length - 1]) >> (16 - length));
        while (p < end) {
            const std::uint32_t symbol = table.symbols[index < table.symbolCount ? index : 0];
            const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
            std::uint32_t blockEnd = p + step;
            if (blockEnd > end)
                blockEnd = end;
            // A code's entries start at a multiple of `step`, and so does
            // `end`: a step of 4 or more goes four entries to a store.
            if (step >= 4) {
                const std::uint64_t four = entry * std::uint64_t{0x0001000100010001};
                for (; p < blockEnd; p += 4)
                    std::memcpy(&table.quick[p], &four, sizeof four);
            } else {
                for (; p < blockEnd; ++p)
                    table.quick[p] = entry;
            }
            ++index;
        }
    }
    if (p < entries)
        std::memset(&table.quick[p], 0, (entries - p) * sizeof table.quick[0]);
    table.quickBits = bits;
}

// Whether the eight lengths from `lengths` on are all 0 (taken modulo 16).
bool eightUnused(const std::uint8_t* lengths)
{
    std::uint64_t eight;
    std::memcpy(&eight, lengths, sizeof eight);
    return (eight & 0x0F0F0F0F0F0F0F0Full) == 0;
}

// Calls visit(symbol, length) for every symbol of the `count` whose length
// (modulo 16) is not 0, in symbol order. Unused symbols often come in long
// runs (a table set writes them as runs of zeros), which this skips eight
// at a time, one load for the eight.
template <typename Visit>
KELMIRA_ALWAYS_INLINE void forEachCoded(const std::uint8_t* lengths, std::uint32_t count,
                                        Visit visit)
{
    for (std::uint32_t first = 0; first < count; first += 8) {
        const std::uint32_t end = count - first > 8 ? first + 8 : count;
        if (end - first == 8 && eightUnused(lengths + first))
            continue;
        for (std::uint32_t symbol = first; symbol < end; ++symbol) {
            const std::uint32_t length = lengths[symbol] & 15;
            if (length != 0)
                visit(symbol, length);
        }
    }
}

}  // namespace

void buildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, std::uint32_t count,
                      QuickWidth width)
{
    // Unused symbols are not counted: lengthCount[0] stays 0.
    std::uint32_t lengthCount[16] = {};
    forEachCoded(lengths, count,
                 [&](std::uint32_t, std::uint32_t length) { ++lengthCount[length]; });

    table.limits[0] = 0;
    table.positions[0] = 0;
    std::uint32_t code = 0;
    for (int length = 1; length < 16; ++length) {
        code = 2 * (code + lengthCount[length]);
        const std::uint32_t limit = code << (15 - length);
        table.limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
        table.positions[length] = table.positions[length - 1] + lengthCount[length - 1];
    }

    // Slots past the coded symbols are reachable only through an incomplete
    // code; clearing them keeps such a decode from depending on what an
    // earlier build left there.
    const std::uint32_t coded = table.positions[15] + lengthCount[15];
    std::memset(table.symbols + coded, 0, (count - coded) * sizeof table.symbols[0]);

    std::uint32_t cursor[16];
    for (int length = 0; length < 16; ++length)
        cursor[length] = table.positions[length];
    forEachCoded(lengths, count, [&](std::uint32_t symbol, std::uint32_t length) {
        table.symbols[cursor[length]++] = symbol;
    });
    table.symbolCount = count;
    buildQuickTable(table, width == QuickWidth::full ? unpack::kQuickBits
                                                     : fittedQuickBits(table, lengthCount));
}

std::uint32_t decodeLongCode(const DecodeTable& table, std::uint32_t bits, std::uint32_t& length)
{
    // The first bits already passed the limits up to kQuickBits (those
    // between a fitted table's width and kQuickBits equal the one at its
    // width); the rest of the search goes upward to 14, and 15 when all are
    // passed.
    const std::uint32_t w = bits & 0xFFFE;
    std::uint32_t l = unpack::kQuickBits + 1;
    while (l < 15 && w >= table.limits[l])
        ++l;
    length = l;
    return table.symbols[symbolIndex(table, w, l)];
}

std::uint32_t decodeSymbol(const DecodeTable& table)
{
    std::uint32_t length;
    const std::uint32_t symbol = decodePeeked(table, peekBits(), length);
    skipBits(length);
    return symbol;
}

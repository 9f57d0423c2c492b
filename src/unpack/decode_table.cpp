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

// How many of the `count` symbols have each code length (taken modulo 16),
// without a branch per symbol: which symbols of a table set are coded
// follows no pattern a branch predictor learns, and a test per symbol
// mispredicted about once in ten. Four counts in turn, so that a run of
// equal lengths does not wait on one counter's increments; the lengths 0
// land in lengthCount[0] like any other.
void countLengths(const std::uint8_t* lengths, std::uint32_t count, std::uint32_t* lengthCount)
{
    std::uint32_t counts[4][16] = {};
    std::uint32_t symbol = 0;
    for (; symbol + 4 <= count; symbol += 4) {
        ++counts[0][lengths[symbol] & 15];
        ++counts[1][lengths[symbol + 1] & 15];
        ++counts[2][lengths[symbol + 2] & 15];
        ++counts[3][lengths[symbol + 3] & 15];
    }
    for (; symbol < count; ++symbol)
        ++counts[0][lengths[symbol] & 15];
    for (std::uint32_t length = 0; length < 16; ++length)
        lengthCount[length] =
            counts[0][length] + counts[1][length] + counts[2][length] + counts[3][length];
}

}  // namespace

void buildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, std::uint32_t count,
                      QuickWidth width)
{
    std::uint32_t lengthCount[16];
    countLengths(lengths, count, lengthCount);
    // The unused symbols are counted apart: they take no code.
    const std::uint32_t unused = lengthCount[0];
    lengthCount[0] = 0;

    table.limits[0] = 0;
    table.positions[0] = 0;
    std::uint32_t code = 0;
    for (int length = 1; length < 16; ++length) {
        code = 2 * (code + lengthCount[length]);
        const std::uint32_t limit = code << (15 - length);
        table.limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
        table.positions[length] = table.positions[length - 1] + lengthCount[length - 1];
    }

    // Every symbol is stored, again without a branch: the coded ones in
    // order of length, then number; the unused ones after them, in the
    // slots past the coded symbols, which are then cleared. Those slots are
    // reachable only through an incomplete code, and clearing them keeps
    // such a decode from depending on what an earlier build left there.
    const std::uint32_t coded = count - unused;
    std::uint32_t cursor[16];
    cursor[0] = coded;
    for (int length = 1; length < 16; ++length)
        cursor[length] = table.positions[length];
    for (std::uint32_t symbol = 0; symbol < count; ++symbol)
        table.symbols[cursor[lengths[symbol] & 15]++] = symbol;
    std::memset(table.symbols + coded, 0, unused * sizeof table.symbols[0]);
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

#include "unpack/decode_table.h"

#include "unpack/bit_input.h"
#include "unpack/decode_table_build.h"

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

}  // namespace

void buildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, std::uint32_t count,
                      QuickWidth width)
{
    unpack::table_build::NoSink none;
    unpack::table_build::buildWith(lengths, table, count, width == QuickWidth::fitted, none);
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

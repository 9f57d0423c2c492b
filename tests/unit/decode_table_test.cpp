// Bit input (peek, skip, refill) and canonical decode tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/entry_reader.h"
#include "archive/reader_state.h"
#include "support/bit_writer.h"
#include "unpack/bit_input.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"

using namespace testsupport;

namespace {

class BitInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&unpackState, 0, sizeof unpackState);
        readerState.encryptionVersion = 0;
    }
    void load(const std::vector<std::uint8_t>& bytes)
    {
        std::memcpy(unpackState.inputBuffer, bytes.data(), bytes.size());
        unpackState.inputTop = unpackState.inputEnd = static_cast<std::int32_t>(bytes.size());
    }
    // Makes `data` the current entry's packed bytes for refills.
    void feed(const std::vector<std::uint8_t>& data)
    {
        packed_ = data;
        source_ = ArchiveSource{packed_.data(), static_cast<std::uint32_t>(packed_.size()), 0};
        readerState.source = &source_;
        readerState.packedRemaining = static_cast<std::uint32_t>(packed_.size());
        unpackIo.readInput = readPacked;  // the reader's, over source_
    }
    std::vector<std::uint8_t> packed_;
    ArchiveSource source_{};
};

TEST_F(BitInputTest, PeekTakesSixteenBitsFromTheBitPosition)
{
    load({0xA5, 0x3C, 0xF0});
    EXPECT_EQ(peekBits(), 0xA53Cu);  // bit 0: the first two bytes unchanged
    unpackState.inputBit = 7;
    // The low bit of 0xA5, all of 0x3C, the top seven bits of 0xF0.
    EXPECT_EQ(peekBits(), 0x9E78u);
}

TEST_F(BitInputTest, SkipAndReadAdvanceAcrossBytes)
{
    load({0xA5, 0x3C, 0xF0, 0x0F});
    EXPECT_EQ(readBits(3), 0x5u);   // 101
    EXPECT_EQ(readBits(7), 0x14u);  // 0010100
    EXPECT_EQ(unpackState.inputPos, 1);
    EXPECT_EQ(unpackState.inputBit, 2);
    skipBits(16);
    EXPECT_EQ(unpackState.inputPos, 3);
    EXPECT_EQ(unpackState.inputBit, 2);
    skipBits(0);
    EXPECT_EQ(unpackState.inputPos, 3);
    EXPECT_EQ(readBits(6), 0x0Fu);
}

TEST_F(BitInputTest, FirstFillReadsUpTo8192BytesAndSetsTheTop)
{
    feed(std::vector<std::uint8_t>(100, 0x77));
    unpackState.inputPos = 50;
    refillInput(true);
    EXPECT_EQ(unpackState.inputPos, 0);
    EXPECT_EQ(unpackState.inputTop, 100);
    EXPECT_EQ(unpackState.inputBuffer[99], 0x77);
    EXPECT_EQ(readerState.packedRemaining, 0u);

    feed({});
    refillInput(true);
    EXPECT_EQ(unpackState.inputTop, 0);
    EXPECT_EQ(unpackState.inputEnd, 0);
}

TEST_F(BitInputTest, LaterFillCarriesTheLast32BytesAndRebasesThePosition)
{
    for (int i = 0; i < 8192; ++i)
        unpackState.inputBuffer[i] = static_cast<std::uint8_t>(i * 7);
    unpackState.inputTop = unpackState.inputEnd = 8192;
    unpackState.inputPos = 8170;
    unpackState.inputBit = 5;

    feed({});  // the packed data is used up
    refillInput(false);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(unpackState.inputBuffer[i], static_cast<std::uint8_t>((8160 + i) * 7)) << i;
    EXPECT_EQ(unpackState.inputBuffer[32], static_cast<std::uint8_t>(32 * 7));  // kept as it was
    EXPECT_EQ(unpackState.inputPos, 10);
    EXPECT_EQ(unpackState.inputBit, 5);
    EXPECT_EQ(unpackState.inputTop, 10);  // the format's rule: the rebased position
    EXPECT_EQ(unpackState.inputEnd, 32);  // but all 32 carried bytes are still valid

    std::vector<std::uint8_t> more(300, 0x11);
    feed(more);
    unpackState.inputPos = 8190;
    refillInput(false);
    EXPECT_EQ(unpackState.inputPos, 30);
    EXPECT_EQ(unpackState.inputTop, 332);
    EXPECT_EQ(unpackState.inputEnd, 332);
    EXPECT_EQ(unpackState.inputBuffer[32], 0x11);
}

TEST_F(BitInputTest, LaterFillAfterAShortFirstFillKnowsNothingCarriedIsValid)
{
    feed(std::vector<std::uint8_t>(5000, 0x01));
    refillInput(true);
    feed({});
    unpackState.inputPos = 8163;
    refillInput(false);
    EXPECT_EQ(unpackState.inputEnd, 0);
}

// ---------------------------------------------------------------------------

struct Decoded {
    std::uint32_t symbol;
    int bits;
};

// Builds a table from `lengths` and decodes one symbol from `stream`.
Decoded decodeFrom(const Lengths& lengths, const std::vector<std::uint8_t>& stream,
                   DecodeTable& table)
{
    std::memset(&unpackState, 0, sizeof unpackState);
    std::memcpy(unpackState.inputBuffer, stream.data(), stream.size());
    buildDecodeTable(lengths.data(), table, static_cast<std::uint32_t>(lengths.size()));
    const std::uint32_t symbol = decodeSymbol(table);
    return {symbol, unpackState.inputPos * 8 + unpackState.inputBit};
}

TEST(DecodeTable, LimitsAndCodesOfACompleteSet)
{
    DecodeTable table{};
    const Lengths lengths = {1, 2, 3, 3};
    buildDecodeTable(lengths.data(), table, 4);
    EXPECT_EQ(table.limits[0], 0u);
    EXPECT_EQ(table.limits[1], 0x8000u);
    EXPECT_EQ(table.limits[2], 0xC000u);
    for (int l = 3; l <= 15; ++l)
        EXPECT_EQ(table.limits[l], 0xFFFFu) << l;
    EXPECT_EQ(table.symbolCount, 4u);

    // 0, 10, 110, 111; all ones is symbol 3 after three bits, not length 15.
    const struct {
        std::vector<std::uint8_t> stream;
        Decoded expected;
    } cases[] = {
        {{0x00, 0x00, 0x00}, {0, 1}}, {{0x80, 0x00, 0x00}, {1, 2}}, {{0xC0, 0x00, 0x00}, {2, 3}},
        {{0xE0, 0x00, 0x00}, {3, 3}}, {{0xFF, 0xFF, 0xFF}, {3, 3}},
    };
    for (const auto& c : cases) {
        const Decoded d = decodeFrom(lengths, c.stream, table);
        EXPECT_EQ(d.symbol, c.expected.symbol) << int(c.stream[0]);
        EXPECT_EQ(d.bits, c.expected.bits) << int(c.stream[0]);
    }
}

TEST(DecodeTable, SymbolsAreOrderedByLengthThenNumber)
{
    DecodeTable table{};
    const Lengths lengths = {2, 1, 2};
    buildDecodeTable(lengths.data(), table, 3);
    EXPECT_EQ(table.symbols[0], 1u);
    EXPECT_EQ(table.symbols[1], 0u);
    EXPECT_EQ(table.symbols[2], 2u);
    EXPECT_EQ(table.positions[1], 0u);
    EXPECT_EQ(table.positions[2], 1u);

    EXPECT_EQ(decodeFrom(lengths, {0x00, 0, 0}, table).symbol, 1u);  // 0
    EXPECT_EQ(decodeFrom(lengths, {0x80, 0, 0}, table).symbol, 0u);  // 10
    EXPECT_EQ(decodeFrom(lengths, {0xC0, 0, 0}, table).symbol, 2u);  // 11
}

TEST(DecodeTable, LengthsAreTakenModulo16)
{
    DecodeTable table{};
    const Lengths lengths = {17, 18, 0x13, 0x13};  // 1, 2, 3, 3
    buildDecodeTable(lengths.data(), table, 4);
    EXPECT_EQ(table.limits[1], 0x8000u);
    EXPECT_EQ(table.limits[2], 0xC000u);
    EXPECT_EQ(decodeFrom(lengths, {0xE0, 0, 0}, table).symbol, 3u);
}

TEST(DecodeTable, MatchesTheWritersCanonicalCodes)
{
    // A mixed set with lengths up to 15; every symbol's code must decode to
    // it and consume exactly its length.
    Lengths lengths(40, 0);
    const unsigned codeLengths[][2] = {{3, 2},   {7, 2},   {0, 3},   {12, 4},  {13, 4},  {39, 5},
                                       {20, 6},  {21, 7},  {22, 8},  {23, 9},  {24, 10}, {25, 11},
                                       {26, 12}, {27, 13}, {28, 14}, {29, 15}, {30, 15}};
    for (const auto& s : codeLengths)
        lengths[s[0]] = static_cast<std::uint8_t>(s[1]);
    const std::vector<Code> codes = canonicalCodes(lengths);
    DecodeTable table{};
    for (const auto& s : codeLengths) {
        BitWriter w;
        w.put(codes[s[0]].bits, codes[s[0]].length);
        w.put(0x5555, 16);  // whatever follows
        const Decoded d = decodeFrom(lengths, w.bytes(), table);
        EXPECT_EQ(d.symbol, s[0]);
        EXPECT_EQ(d.bits, static_cast<int>(s[1]));
    }
}

TEST(DecodeTable, AnIndexPastTheAlphabetDecodesAsTheFirstSymbol)
{
    // Only symbol 1 has a code, 15 zero bits. A 16-bit value of 6 or 7
    // gives index 3, which equals the alphabet size.
    DecodeTable table{};
    const Lengths lengths = {0, 15, 0};
    EXPECT_EQ(decodeFrom(lengths, {0x00, 0x01}, table).symbol, 1u);
    const Decoded past = decodeFrom(lengths, {0x00, 0x06}, table);
    EXPECT_EQ(past.symbol, 1u);  // symbols[0]
    EXPECT_EQ(past.bits, 15);
}

TEST(DecodeTable, SlotsPastTheCodedSymbolsAreCleared)
{
    // An earlier build filled slot 2 with symbol 2; the rebuild codes only
    // symbol 1, so index 2 must not bring back the stale symbol.
    DecodeTable table{};
    const Lengths full = {15, 15, 15};
    buildDecodeTable(full.data(), table, 3);
    ASSERT_EQ(table.symbols[2], 2u);
    const Lengths lengths = {0, 15, 0};
    std::memset(&unpackState, 0, sizeof unpackState);
    unpackState.inputBuffer[1] = 0x04;  // 16-bit value 4: index 2
    buildDecodeTable(lengths.data(), table, 3);
    EXPECT_EQ(decodeSymbol(table), 0u);
    EXPECT_EQ(table.symbols[2], 0u);
}

TEST(DecodeTable, OverSubscribedSetsAreAcceptedAndClipped)
{
    // Three codes of length 1: the limit of length 1 is clipped to 0xFFFF.
    DecodeTable table{};
    const Lengths lengths = {1, 1, 1};
    buildDecodeTable(lengths.data(), table, 3);
    EXPECT_EQ(table.limits[1], 0xFFFFu);
    EXPECT_EQ(decodeFrom(lengths, {0x00, 0, 0}, table).symbol, 0u);
    EXPECT_EQ(decodeFrom(lengths, {0xFF, 0xFF, 0}, table).symbol, 1u);
}

TEST(DecodeTable, AllLengthsZeroDecodesFifteenBitsAsTheFirstSlot)
{
    DecodeTable table{};
    const Lengths lengths(19, 0);
    const Decoded d = decodeFrom(lengths, {0xAB, 0xCD, 0xEF}, table);
    EXPECT_EQ(d.symbol, 0u);
    EXPECT_EQ(d.bits, 15);
}

}  // namespace

TEST(DecodeTable, AFittedQuickTableCoversOnlyTheBitsItsCodesNeed)
{
    // The width is the longest code, or the first length whose codes fill
    // the rest of the code space, at most kQuickBits; a full table is always
    // kQuickBits wide. The build writes no entry past its width.
    Lengths longCodes(40, 0);
    for (std::uint32_t i = 0; i < 15; ++i)
        longCodes[i] = static_cast<std::uint8_t>(i + 1);
    longCodes[15] = 15;
    Lengths incomplete(19, 0);
    incomplete[3] = 2;
    incomplete[7] = 5;
    const struct {
        const char* name;
        Lengths lengths;
        std::uint32_t bits;
    } cases[] = {
        {"complete, longest 3", {1, 2, 3, 3}, 3},
        {"over-subscribed at length 1", {1, 1, 1, 9}, 1},
        {"incomplete, longest 5", incomplete, 5},
        {"codes up to 15 bits", longCodes, unpack::kQuickBits},
        {"no codes", Lengths(19, 0), 1},
    };
    for (const auto& c : cases) {
        DecodeTable table;
        std::memset(&table, 0xA5, sizeof table);
        const auto count = static_cast<std::uint32_t>(c.lengths.size());
        buildDecodeTable(c.lengths.data(), table, count, QuickWidth::fitted);
        EXPECT_EQ(table.quickBits, c.bits) << c.name;
        for (std::uint32_t p = 1u << c.bits; p < (1u << unpack::kQuickBits); ++p)
            ASSERT_EQ(table.quick[p], 0xA5A5u) << c.name << " entry " << p;
        buildDecodeTable(c.lengths.data(), table, count, QuickWidth::full);
        EXPECT_EQ(table.quickBits, unpack::kQuickBits) << c.name;
    }
}

TEST(DecodeTable, ANarrowFittedTableHandsUncodedValuesToTheLimits)
{
    // Codes 00 and 01000 only: the quick table is 5 bits wide, and a value
    // past both codes decodes as the limits decode it, 15 bits and the
    // first slot, as in a full table.
    Lengths lengths(19, 0);
    lengths[3] = 2;
    lengths[7] = 5;
    DecodeTable table;
    for (const QuickWidth width : {QuickWidth::fitted, QuickWidth::full}) {
        std::memset(&unpackState, 0, sizeof unpackState);
        const std::uint8_t stream[] = {0x40, 0x00, 0x00};
        std::memcpy(unpackState.inputBuffer, stream, sizeof stream);
        buildDecodeTable(lengths.data(), table, 19, width);
        EXPECT_EQ(decodeSymbol(table), 7u);
        EXPECT_EQ(unpackState.inputBit, 5);
        unpackState.inputBit = 0;
        unpackState.inputBuffer[0] = 0xC0;
        EXPECT_EQ(decodeSymbol(table), 3u);  // symbols[0]
        EXPECT_EQ(unpackState.inputPos * 8 + unpackState.inputBit, 15);
    }
}

TEST(DecodeTable, BuildsWhatTheCanonicalRuleGivesForEveryKindOfLengthSet)
{
    // The limits, positions and symbol order worked out the plain way, one
    // length at a time, against the build over a table left dirty by an
    // earlier one: sets of every alphabet size the format has, from nearly
    // empty to nearly full, with odd sizes that leave a tail past a
    // multiple of four, and lengths carrying bits above the low four.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::uint32_t>(seed >> 32);
    };
    const std::uint32_t sizes[] = {1, 2, 3, 5, 19, 28, 48, 257, 298};
    const std::uint32_t usedPercent[] = {0, 3, 30, 70, 100};
    for (const std::uint32_t count : sizes) {
        for (const std::uint32_t used : usedPercent) {
            for (int round = 0; round < 4; ++round) {
                Lengths lengths(count);
                for (auto& length : lengths)
                    length = next() % 100 < used
                                 ? static_cast<std::uint8_t>((next() % 15 + 1) | (next() % 16) << 4)
                                 : static_cast<std::uint8_t>((next() % 16) << 4);
                std::uint32_t limits[16] = {};
                std::uint32_t positions[16] = {};
                std::vector<std::uint32_t> symbols;
                std::uint32_t code = 0;
                for (std::uint32_t l = 1; l < 16; ++l) {
                    positions[l] = static_cast<std::uint32_t>(symbols.size());
                    std::uint32_t withLength = 0;
                    for (std::uint32_t s = 0; s < count; ++s)
                        if ((lengths[s] & 15) == l) {
                            symbols.push_back(s);
                            ++withLength;
                        }
                    code = 2 * (code + withLength);
                    limits[l] = std::min<std::uint32_t>(code << (15 - l), 0xFFFF);
                }
                symbols.resize(count, 0);

                DecodeTable table;
                std::memset(&table, 0xA5, sizeof table);
                buildDecodeTable(lengths.data(), table, count, QuickWidth::fitted);
                SCOPED_TRACE(testing::Message()
                             << count << " symbols, " << used << "% used, round " << round);
                EXPECT_EQ(table.symbolCount, count);
                EXPECT_EQ(table.limits[0], 0u);
                for (std::uint32_t l = 1; l < 16; ++l) {
                    EXPECT_EQ(table.limits[l], limits[l]) << "length " << l;
                    EXPECT_EQ(table.positions[l], positions[l]) << "length " << l;
                }
                EXPECT_EQ(std::vector<std::uint32_t>(table.symbols, table.symbols + count),
                          symbols);
            }
        }
    }
}

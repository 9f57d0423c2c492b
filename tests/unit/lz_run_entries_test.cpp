// The LZ runs' entry tables: every value of the quick bits must give the
// symbol, code length and extra bits that the decode table's limits give,
// and a table set that changes the quick entries must change the entries.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "format/lz_alphabet.h"
#include "unpack/decode_table.h"
#include "unpack/lz_run_entries.h"

namespace {

using unpack::LzRunEntry;

enum class Alphabet { main, distance };

// What the decode table says for the first bits `index` of a quick table
// `bits` wide: the symbol and the code length by the limits, as the plain
// decoder finds them, with the bits after the index all 0.
struct Decoded {
    std::uint32_t symbol;
    std::uint32_t length;
};
Decoded byLimits(const DecodeTable& table, std::uint32_t index, std::uint32_t bits)
{
    const std::uint32_t peeked = index << (16 - bits);
    std::uint32_t length = 1;
    const std::uint32_t w = peeked & 0xFFFE;
    while (length < 15 && w >= table.limits[length])
        ++length;
    std::uint32_t position =
        table.positions[length] + ((w - table.limits[length - 1]) >> (16 - length));
    if (position >= table.symbolCount)
        position = 0;
    return {table.symbols[position], length};
}

// The entry for `index` in `runs`, checked against the limits' decode.
void expectEntryAsLimits(const DecodeTable& table, const unpack::LzRunTable& runs,
                         std::uint32_t index, Alphabet alphabet)
{
    SCOPED_TRACE("quick index " + std::to_string(index));
    const LzRunEntry entry = runs.entries[index];
    const Decoded expected = byLimits(table, index, unpack::kLzRunBits);
    if (expected.length > unpack::kLzRunBits) {
        EXPECT_EQ(entry, 0u) << "a code longer than the quick bits takes the long way";
        return;
    }
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(entry & 63, unpack::lzRunBits(entry))
        << "a 64-bit shift by the entry reads its low six bits as the bits it takes";
    const std::uint32_t extra = unpack::lzRunExtraBits(entry);
    EXPECT_EQ(unpack::lzRunBits(entry) - extra, expected.length);
    const std::uint32_t symbol = expected.symbol;
    if (alphabet == Alphabet::distance) {
        EXPECT_EQ(extra, rar20::kDistanceExtraBits[symbol]);
        EXPECT_EQ(unpack::lzRunDistance(entry), rar20::kDistanceBase[symbol] + 1);
        return;
    }
    if (symbol < rar20::kLiteralSymbols) {
        EXPECT_EQ(entry & (unpack::kLzRunLiteral | unpack::kLzRunLongMatch), unpack::kLzRunLiteral);
        EXPECT_EQ(extra, 0u);
        EXPECT_EQ(unpack::lzRunValue(entry), symbol);
    } else if (symbol >= rar20::kFirstLongSymbol) {
        const std::uint32_t slot = symbol - rar20::kFirstLongSymbol;
        EXPECT_EQ(entry & (unpack::kLzRunLiteral | unpack::kLzRunLongMatch),
                  unpack::kLzRunLongMatch);
        EXPECT_EQ(extra, rar20::kLengthExtraBits[slot]);
        EXPECT_EQ(unpack::lzRunValue(entry), rar20::kLengthBase[slot] + 3u);
    } else {
        EXPECT_EQ(entry & (unpack::kLzRunLiteral | unpack::kLzRunLongMatch), 0u);
        EXPECT_EQ(extra, 0u);
        EXPECT_EQ(unpack::lzRunValue(entry), symbol);
    }
}

void expectTablesAsLimits(const DecodeTable& main, const DecodeTable& distance,
                          const unpack::LzRunTables& runs)
{
    // Every value of the entries' bits, whatever the width of the quick
    // tables they were made from.
    for (std::uint32_t i = 0; i < (1u << unpack::kLzRunBits); ++i)
        expectEntryAsLimits(main, runs.main, i, Alphabet::main);
    for (std::uint32_t i = 0; i < (1u << unpack::kLzRunBits); ++i)
        expectEntryAsLimits(distance, runs.distance, i, Alphabet::distance);
}

// Random length sets of the kinds the decoder meets: over-subscribed,
// incomplete with long codes, a few short codes, and none at all.
std::vector<std::uint8_t> randomLengths(std::mt19937& rng, std::uint32_t count, int kind)
{
    std::vector<std::uint8_t> lengths(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (kind == 0)
            lengths[i] = static_cast<std::uint8_t>(rng() % 16);
        else if (kind == 1)
            lengths[i] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : 9 + rng() % 7);
        else if (kind == 2)
            lengths[i] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 4 + rng() % 8 : 0);
    }
    if (kind == 3) {
        lengths[0] = 2;
        lengths[count / 2] = 3;
        lengths[count - 1] = 5;
    }
    return lengths;
}

// An incomplete set whose codes fill a quick table of kLzRunBits bits:
// most of them exactly that long, some shorter, a few longer.
std::vector<std::uint8_t> fullWidthLengths(std::mt19937& rng, std::uint32_t count)
{
    std::vector<std::uint8_t> lengths(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t pick = rng() % 10;
        lengths[i] = static_cast<std::uint8_t>(pick < 6   ? unpack::kLzRunBits
                                               : pick < 8 ? unpack::kLzRunBits - 3
                                               : pick < 9 ? unpack::kLzRunBits + 2
                                                          : 0);
    }
    return lengths;
}

// A complete set where every symbol has a code of 8 or 9 bits: the quick
// tables cover every value.
std::vector<std::uint8_t> completeLengths(std::uint32_t count)
{
    std::vector<std::uint8_t> lengths(count);
    // 2^9 values of 9 bits: 2k codes of 9 bits and (512 - 2k) / 2 of 8.
    std::uint32_t nine = 0;
    while ((count - nine) * 2 + nine > 512)
        ++nine;
    for (std::uint32_t i = 0; i < count; ++i)
        lengths[i] = static_cast<std::uint8_t>(i < nine ? 9 : 8);
    return lengths;
}

TEST(LzRunEntries, EveryQuickValueGivesWhatTheLimitsGive)
{
    std::mt19937 rng(11);
    DecodeTable main;
    DecodeTable distance;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::memset(&main, 0xA5, sizeof main);
        std::memset(&distance, 0xA5, sizeof distance);
        const std::vector<std::uint8_t> mainLengths =
            round == 0 ? completeLengths(rar20::kMainSymbols)
                       : randomLengths(rng, rar20::kMainSymbols, round % 4);
        const std::vector<std::uint8_t> distanceLengths =
            randomLengths(rng, rar20::kDistanceSymbols, (round + 1) % 4);
        buildDecodeTable(mainLengths.data(), main, rar20::kMainSymbols, QuickWidth::fitted);
        buildDecodeTable(distanceLengths.data(), distance, rar20::kDistanceSymbols,
                         QuickWidth::fitted);
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
    }
}

TEST(LzRunEntries, FollowEveryChangeOfTheDecodeTables)
{
    // The same records rebuilt from other lengths, as a table set does:
    // first a change of the symbols at the same width, then of the width
    // alone with the first entries kept, then back to the first set.
    DecodeTable main;
    DecodeTable distance;
    std::memset(&main, 0, sizeof main);
    std::memset(&distance, 0, sizeof distance);
    std::vector<std::uint8_t> mainLengths = completeLengths(rar20::kMainSymbols);
    std::vector<std::uint8_t> distanceLengths(rar20::kDistanceSymbols, 0);
    distanceLengths[0] = 1;
    distanceLengths[40] = 1;
    const auto rebuildAndCheck = [&](const char* what) {
        SCOPED_TRACE(what);
        buildDecodeTable(mainLengths.data(), main, rar20::kMainSymbols, QuickWidth::fitted);
        buildDecodeTable(distanceLengths.data(), distance, rar20::kDistanceSymbols,
                         QuickWidth::fitted);
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
    };
    rebuildAndCheck("first set");
    std::swap(mainLengths[0], mainLengths[rar20::kMainSymbols - 1]);  // a literal and a match
    std::swap(distanceLengths[0], distanceLengths[1]);
    rebuildAndCheck("other symbols, same widths");
    distanceLengths[1] = 2;  // slot 1 now 2 bits: a two-bit table, slot 40 still first
    distanceLengths[2] = 2;
    distanceLengths[0] = 0;
    rebuildAndCheck("a wider distance table");
    std::swap(mainLengths[0], mainLengths[rar20::kMainSymbols - 1]);
    std::swap(distanceLengths[0], distanceLengths[1]);
    rebuildAndCheck("the first symbols again");
    {
        SCOPED_TRACE("made again without the comparison");
        std::swap(mainLengths[1], mainLengths[rar20::kMainSymbols - 2]);
        buildDecodeTable(mainLengths.data(), main, rar20::kMainSymbols, QuickWidth::fitted);
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
        std::swap(mainLengths[1], mainLengths[rar20::kMainSymbols - 2]);
        rebuildAndCheck("and compared after that");
    }
    std::memset(&main, 0, sizeof main);
    std::memset(&distance, 0, sizeof distance);
    SCOPED_TRACE("records cleared to zeros");
    expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
}

// Both decode records alike, field by field, as far as their alphabets and
// quick tables reach.
void expectSameDecodeTables(const DecodeTable& a, const DecodeTable& b)
{
    ASSERT_EQ(a.symbolCount, b.symbolCount);
    ASSERT_EQ(a.quickBits, b.quickBits);
    for (std::uint32_t l = 0; l < 16; ++l) {
        EXPECT_EQ(a.limits[l], b.limits[l]) << "length " << l;
        EXPECT_EQ(a.positions[l], b.positions[l]) << "length " << l;
    }
    EXPECT_EQ(std::vector<std::uint32_t>(a.symbols, a.symbols + a.symbolCount),
              std::vector<std::uint32_t>(b.symbols, b.symbols + b.symbolCount));
    EXPECT_EQ(std::vector<std::uint16_t>(a.quick, a.quick + (1u << a.quickBits)),
              std::vector<std::uint16_t>(b.quick, b.quick + (1u << b.quickBits)));
}

TEST(LzRunEntries, MadeWithTheDecodeTablesAsMadeFromTheirQuickEntries)
{
    // A table set's build makes the runs' tables in the same pass; they
    // must be what the quick entries give when the tables are made from
    // them afterwards, over records left dirty, for every kind of set and
    // for lengths that carry bits above the low four.
    std::mt19937 rng(29);
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::uint8_t> lengths =
            round == 0       ? completeLengths(rar20::kMainSymbols)
            : round % 5 == 4 ? fullWidthLengths(rng, rar20::kMainSymbols)
                             : randomLengths(rng, rar20::kMainSymbols, round % 4);
        const std::vector<std::uint8_t> distanceLengths =
            round == 1       ? completeLengths(rar20::kDistanceSymbols)
            : round % 5 == 3 ? fullWidthLengths(rng, rar20::kDistanceSymbols)
                             : randomLengths(rng, rar20::kDistanceSymbols, (round / 4) % 4);
        lengths.insert(lengths.end(), distanceLengths.begin(), distanceLengths.end());
        if (round % 3 == 2)
            for (auto& length : lengths)
                length = static_cast<std::uint8_t>(length | (rng() % 16) << 4);

        DecodeTable main;
        DecodeTable distance;
        std::memset(&main, 0xA5, sizeof main);
        std::memset(&distance, 0x5A, sizeof distance);
        unpack::buildLzDecodeTables(lengths.data(), main, distance);
        const unpack::LzRunTables made = unpack::currentLzRunTables(main, distance);
        expectTablesAsLimits(main, distance, made);

        DecodeTable plainMain;
        DecodeTable plainDistance;
        std::memset(&plainMain, 0x3C, sizeof plainMain);
        std::memset(&plainDistance, 0xC3, sizeof plainDistance);
        buildDecodeTable(lengths.data(), plainMain, rar20::kMainSymbols, QuickWidth::fitted);
        buildDecodeTable(lengths.data() + rar20::kMainSymbols, plainDistance,
                         rar20::kDistanceSymbols, QuickWidth::fitted);
        expectSameDecodeTables(main, plainMain);
        expectSameDecodeTables(distance, plainDistance);

        // Cleared records first, so that the quick entries' tables are made
        // again from the plain build's records, not found current.
        DecodeTable cleared;
        std::memset(&cleared, 0, sizeof cleared);
        unpack::currentLzRunTables(cleared, cleared);
        const unpack::LzRunTables& fromQuick = unpack::currentLzRunTables(plainMain, plainDistance);
        EXPECT_EQ(std::memcmp(made.main.entries, fromQuick.main.entries, sizeof made.main), 0);
        EXPECT_EQ(
            std::memcmp(made.distance.entries, fromQuick.distance.entries, sizeof made.distance),
            0);
    }
}

TEST(LzRunEntries, AfterATableSetTheRunsTablesAreTakenAsMadeOnlyUntilTheyAreLookedAt)
{
    std::mt19937 rng(31);
    std::vector<std::uint8_t> lengths = randomLengths(rng, rar20::kLzTableSize, 2);
    std::vector<std::uint8_t> other = fullWidthLengths(rng, rar20::kMainSymbols);
    DecodeTable main;
    DecodeTable distance;
    std::memset(&main, 0, sizeof main);
    std::memset(&distance, 0, sizeof distance);
    {
        SCOPED_TRACE("right after the set");
        unpack::buildLzDecodeTables(lengths.data(), main, distance);
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
    }
    {
        SCOPED_TRACE("the main table rebuilt after a comparison");
        unpack::buildLzDecodeTables(lengths.data(), main, distance);
        unpack::currentLzRunTables(main, distance);
        buildDecodeTable(other.data(), main, rar20::kMainSymbols, QuickWidth::fitted);
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
    }
    {
        SCOPED_TRACE("the main table rebuilt after the tables were taken");
        unpack::buildLzDecodeTables(lengths.data(), main, distance);
        unpack::currentLzRunTables(main, distance);
        buildDecodeTable(lengths.data(), main, rar20::kMainSymbols, QuickWidth::fitted);
        buildDecodeTable(other.data(), main, rar20::kMainSymbols, QuickWidth::fitted);
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
    }
    {
        // A record is current only for the build it carries: another
        // build copied over it, at the same address, is made from again.
        SCOPED_TRACE("another build copied over the set's record");
        unpack::buildLzDecodeTables(lengths.data(), main, distance);
        DecodeTable otherMain;
        buildDecodeTable(other.data(), otherMain, rar20::kMainSymbols, QuickWidth::fitted);
        main = otherMain;
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
        main = DecodeTable{};
        expectTablesAsLimits(main, distance, unpack::currentLzRunTables(main, distance));
    }
    {
        SCOPED_TRACE("other records than the set's");
        unpack::buildLzDecodeTables(lengths.data(), main, distance);
        DecodeTable otherMain;
        buildDecodeTable(other.data(), otherMain, rar20::kMainSymbols, QuickWidth::fitted);
        expectTablesAsLimits(otherMain, distance, unpack::currentLzRunTables(otherMain, distance));
    }
}

}  // namespace

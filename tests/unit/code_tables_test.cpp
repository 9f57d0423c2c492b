// Table sets: header, code-length code, runs, the keep flag, the mode and
// channel switch, and the table read at the end of an entry.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/bit_writer.h"
#include "unpack/bit_input.h"
#include "unpack/code_tables.h"
#include "unpack/decode_table.h"

using namespace testsupport;

namespace {

class CodeTablesTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&unpackState, 0, sizeof unpackState); }

    // Puts `bytes` at the start of the input buffer, bit position 0.
    void load(const Bytes& bytes)
    {
        ASSERT_LE(bytes.size(), 8192u);
        std::memcpy(unpackState.inputBuffer, bytes.data(), bytes.size());
        unpackState.inputPos = unpackState.inputBit = 0;
        unpackState.inputTop = unpackState.inputEnd = static_cast<std::int32_t>(bytes.size());
    }
    void readSet(const TableSet& set)
    {
        BitWriter w;
        writeTableSet(w, set);
        w.put(0, 32);
        load(w.bytes());
        readCodeTables();
    }
    Lengths previous(std::size_t from, std::size_t count) const
    {
        return Lengths(unpackState.previousLengths + from,
                       unpackState.previousLengths + from + count);
    }
};

std::vector<CodeLengthOp> plain(const Lengths& symbols)
{
    std::vector<CodeLengthOp> ops;
    for (std::uint8_t s : symbols)
        ops.push_back({s, 0});
    return ops;
}

TEST_F(CodeTablesTest, WithoutKeepTheSymbolsAreTheLengths)
{
    Lengths lengths(kLzTableSize, 0);
    lengths[0] = 3;
    lengths[1] = 15;
    lengths[297] = 7;
    lengths[373] = 1;
    std::memset(unpackState.previousLengths, 9, sizeof unpackState.previousLengths);
    TableSet set;
    set.ops = codeLengthOps(lengths, Lengths(kMaxTableSize, 0));
    readSet(set);
    EXPECT_EQ(previous(0, kLzTableSize), lengths);
    EXPECT_EQ(unpackState.audioMode, 0);
    // The tables are built from their slices of the list.
    EXPECT_EQ(unpackState.mainTable.symbolCount, 298u);
    EXPECT_EQ(unpackState.distanceTable.symbolCount, 48u);
    EXPECT_EQ(unpackState.recentLengthTable.symbolCount, 28u);
    EXPECT_EQ(unpackState.recentLengthTable.symbols[0], 27u);  // position 373
    EXPECT_EQ(unpackState.mainTable.symbols[1], 297u);         // lengths 3, 7, 15
    EXPECT_EQ(unpackState.mainTable.symbols[2], 1u);
}

TEST_F(CodeTablesTest, WithKeepTheSymbolsChangeThePreviousLengthsModulo16)
{
    // previous 3 + 15 = 2; 0 + 5 = 5; 10 + 6 = 0; 1 + 0 = 1.
    std::memset(unpackState.previousLengths, 0, sizeof unpackState.previousLengths);
    unpackState.previousLengths[0] = 3;
    unpackState.previousLengths[2] = 10;
    unpackState.previousLengths[3] = 1;
    TableSet set;
    set.keep = true;
    set.ops = plain({15, 5, 6, 0});
    set.ops.push_back({18, 127});  // 138 zeros
    set.ops.push_back({18, 127});
    set.ops.push_back({18, 374 - 280 - 11});  // runs to 374
    readSet(set);
    EXPECT_EQ(previous(0, 4), (Lengths{2, 5, 0, 1}));
}

TEST_F(CodeTablesTest, Runs)
{
    // 16 repeats the length just written (3 to 6 times), 17 and 18 write
    // absolute zeros even over non-zero previous lengths.
    std::memset(unpackState.previousLengths, 4, sizeof unpackState.previousLengths);
    TableSet set;
    set.keep = true;
    set.ops = {{3, 0}, {16, 0}, {16, 3}, {1, 0}, {17, 0}, {17, 7}, {18, 0}, {0, 0}, {16, 1}};
    // positions: 0 = 7; 1-3 = 7; 4-9 = 7; 10 = 5; 11-13 = 0; 14-23 = 0;
    // 24-34 = 0; 35 = 4; 36-39 = 4; then zeros up to 374.
    set.ops.push_back({18, 127});
    set.ops.push_back({18, 127});
    set.ops.push_back({18, 374 - 40 - 276 - 11});
    readSet(set);
    Lengths expected(40, 0);
    for (int i = 0; i <= 9; ++i)
        expected[i] = 7;
    expected[10] = 5;
    for (int i = 35; i <= 39; ++i)
        expected[i] = 4;
    EXPECT_EQ(previous(0, 40), expected);
    EXPECT_EQ(previous(40, kLzTableSize - 40), Lengths(kLzTableSize - 40, 0));
}

TEST_F(CodeTablesTest, ARunStopsAtTheTableSizeAndEndsTheSet)
{
    // 372 lengths of 2, then 18 with extra 127 (138 zeros) writes only the
    // last two; the symbol after it is not read as part of the set.
    Lengths lengths(kLzTableSize, 2);
    TableSet set;
    set.ops = codeLengthOps(Lengths(lengths.begin(), lengths.end() - 2), Lengths(kMaxTableSize, 0));
    set.ops.push_back({18, 127});
    BitWriter w;
    const auto cl = writeTableSet(w, set);
    const std::size_t setBits = w.bitCount();
    w.put(0xFFFF, 16);
    load(w.bytes());
    readCodeTables();
    EXPECT_EQ(unpackState.previousLengths[371], 2);
    EXPECT_EQ(unpackState.previousLengths[372], 0);
    EXPECT_EQ(unpackState.previousLengths[373], 0);
    EXPECT_EQ(static_cast<std::size_t>(unpackState.inputPos * 8 + unpackState.inputBit), setBits);
    EXPECT_EQ(cl.size(), 19u);
}

TEST_F(CodeTablesTest, RepeatAtTheFirstPositionRepeatsZero)
{
    std::memset(unpackState.previousLengths, 6, sizeof unpackState.previousLengths);
    TableSet set;
    set.keep = true;
    set.ops = {{16, 1}, {2, 0}};  // four times "the length before", then 6 + 2
    set.ops.push_back({18, 127});
    set.ops.push_back({18, 127});
    set.ops.push_back({18, 374 - 5 - 276 - 11});
    readSet(set);
    EXPECT_EQ(previous(0, 5), (Lengths{0, 0, 0, 0, 8}));
}

TEST_F(CodeTablesTest, PositionsPastASmallerSetKeepTheirValues)
{
    // A two-channel set after a four-channel one: positions 514 to 1027 are
    // not part of it and keep the four-channel lengths; a later
    // four-channel set with keep changes them.
    Rar20Writer w;
    Lengths four(4 * kAudioSymbols, 0);
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned s = 0; s < 8; ++s)
            four[c * kAudioSymbols + s] = static_cast<std::uint8_t>(3 + c);
    w.audioTables(4, four);
    Lengths two(2 * kAudioSymbols, 0);
    two[0] = two[1] = 1;
    two[kAudioSymbols] = two[kAudioSymbols + 1] = 1;
    w.audioTables(2, two, true);
    TableSet grow;
    grow.audio = true;
    grow.channels = 4;
    grow.keep = true;
    // Zeros up to the last channel, whose first length changes by +1.
    grow.ops = {{18, 127}, {18, 127}, {18, 127}, {18, 127}, {18, 127}, {18, 771 - 5 * 138 - 11}};
    grow.ops.push_back({1, 0});
    grow.ops.push_back({18, 127});
    grow.ops.push_back({18, 256 - 138 - 11});
    w.tables(grow);
    load(w.finishEntry());

    readCodeTables();
    EXPECT_EQ(unpackState.channelCount, 4);
    readCodeTables();
    EXPECT_EQ(unpackState.channelCount, 2);
    EXPECT_EQ(unpackState.previousLengths[2 * kAudioSymbols], 5);  // channel 2, from the first set
    EXPECT_EQ(unpackState.previousLengths[3 * kAudioSymbols], 6);
    readCodeTables();
    EXPECT_EQ(unpackState.previousLengths[3 * kAudioSymbols], 7);  // 6 + 1
    EXPECT_EQ(unpackState.previousLengths[3 * kAudioSymbols + 1], 0);
    EXPECT_EQ(w.previousLengths()[3 * kAudioSymbols], 7);
}

TEST_F(CodeTablesTest, MultimediaHeaderSetsModeAndChannels)
{
    const struct {
        unsigned channels;
        std::int32_t currentBefore;
        std::int32_t currentAfter;
    } cases[] = {
        {2, 3, 0}, {2, 1, 1}, {2, 2, 0}, {1, 0, 0}, {4, 3, 3}, {3, 3, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        unpackState.currentChannel = c.currentBefore;
        TableSet set;
        set.audio = true;
        set.channels = c.channels;
        Lengths lengths(kAudioSymbols * c.channels, 0);
        for (unsigned ch = 0; ch < c.channels; ++ch)
            lengths[ch * kAudioSymbols + 10 + ch] = 1;
        set.ops = codeLengthOps(lengths, Lengths(kMaxTableSize, 0));
        readSet(set);
        EXPECT_EQ(unpackState.audioMode, 1);
        EXPECT_EQ(unpackState.channelCount, static_cast<std::int32_t>(c.channels));
        EXPECT_EQ(unpackState.currentChannel, c.currentAfter)
            << c.channels << " channels, from " << c.currentBefore;
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            EXPECT_EQ(unpackState.audioTables[ch].symbolCount, 257u);
            EXPECT_EQ(unpackState.audioTables[ch].symbols[0], 10 + ch);
        }
    }
}

TEST_F(CodeTablesTest, LzHeaderLeavesTheChannelsAlone)
{
    unpackState.channelCount = 3;
    unpackState.currentChannel = 2;
    unpackState.audioMode = 1;
    TableSet set;
    set.ops = codeLengthOps(uniformLengths(kLzTableSize, {65, 66}), Lengths(kMaxTableSize, 0));
    readSet(set);
    EXPECT_EQ(unpackState.audioMode, 0);
    EXPECT_EQ(unpackState.channelCount, 3);
    EXPECT_EQ(unpackState.currentChannel, 2);
}

// ---------------------------------------------------------------------------
// The end-of-entry read: one symbol when at least five bytes lie ahead, and
// a table set when that symbol is the new-tables code.

class TablesAtEndTest : public CodeTablesTest {
protected:
    // LZ tables where 269 and 'x' have codes, then `code` at byte 0 of the
    // buffer as the next thing to read, followed by a new table set.
    void prepare(unsigned code)
    {
        Rar20Writer w;
        Lengths first = uniformLengths(kLzTableSize, {'x', 269});
        w.lzTables(first);
        load(w.finishEntry());
        readCodeTables();
        ASSERT_EQ(unpackState.previousLengths['x'], 1);

        w.mainSymbol(code);
        if (code == 269)
            w.lzTables(uniformLengths(kLzTableSize, {'y', 'z', 269}));
        w.bits(0, 40);
        load(w.finishEntry());
    }
};

TEST_F(TablesAtEndTest, ReadsTheSetAfterTheNewTablesCode)
{
    prepare(269);
    readTablesAtEnd();
    EXPECT_EQ(unpackState.previousLengths['x'], 0);
    EXPECT_EQ(unpackState.previousLengths['y'], 2);
}

TEST_F(TablesAtEndTest, DropsAnyOtherSymbol)
{
    prepare('x');
    readTablesAtEnd();
    EXPECT_EQ(unpackState.inputPos * 8 + unpackState.inputBit, 1);  // the symbol was consumed
    EXPECT_EQ(unpackState.previousLengths['x'], 1);
}

TEST_F(TablesAtEndTest, NeedsFiveBytesAhead)
{
    const struct {
        std::int32_t top;
        bool read;
    } cases[] = {{4, false}, {5, true}, {0, false}};
    for (const auto& c : cases) {
        SetUp();
        prepare(269);
        unpackState.inputTop = c.top;
        readTablesAtEnd();
        EXPECT_EQ(unpackState.previousLengths['y'], c.read ? 2 : 0) << c.top;
        if (!c.read) {
            EXPECT_EQ(unpackState.inputPos + unpackState.inputBit, 0) << c.top;
        }
    }
}

TEST_F(TablesAtEndTest, InMultimediaModeTheCodeIs256OnTheCurrentChannel)
{
    Rar20Writer w;
    Lengths lengths(2 * kAudioSymbols, 0);
    lengths[7] = 1;  // channel 0: 7 = 0, 8 = 10, 256 = 11
    lengths[8] = 2;
    lengths[256] = 2;
    lengths[kAudioSymbols + 9] = 1;  // channel 1: 9 = 0, 256 = 1
    lengths[kAudioSymbols + 256] = 1;
    w.audioTables(2, lengths);
    load(w.finishEntry());
    readCodeTables();

    unpackState.currentChannel = 1;
    BitWriter tail;
    tail.put(1, 1);  // channel 1's code for 256 (channel 0 would read 10: symbol 8)
    Rar20Writer next;
    next.lzTables(uniformLengths(kLzTableSize, {'q'}));
    const Bytes set = next.finishEntry();
    for (std::uint8_t b : set)
        tail.put(b, 8);
    tail.put(0, 40);
    // The set starts one bit in: shift it in as bits.
    load(tail.bytes());
    readTablesAtEnd();
    EXPECT_EQ(unpackState.audioMode, 0);
    EXPECT_EQ(unpackState.previousLengths['q'], 1);
}

}  // namespace

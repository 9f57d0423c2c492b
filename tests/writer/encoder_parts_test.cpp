// The writer's parts checked against the decoder's own: codes written by
// the writer must decode through the decoder's tables, table sets through
// its table reader, and the input-buffer model must predict its end check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pack/bit_sink.h"
#include "pack/huffman_code.h"
#include "pack/lz_code.h"
#include "pack/table_set.h"
#include "unpack/code_tables.h"
#include "unpack/decode_table.h"
#include "unpack/unpack_state.h"

namespace {

using namespace pack;

// Puts the bytes into the decoder's input buffer at position 0.
void loadDecoderInput(const std::vector<std::uint8_t>& bytes)
{
    ASSERT_LE(bytes.size() + 3, sizeof unpackState.inputBuffer);
    std::memset(unpackState.inputBuffer, 0, sizeof unpackState.inputBuffer);
    std::memcpy(unpackState.inputBuffer, bytes.data(), bytes.size());
    unpackState.inputPos = 0;
    unpackState.inputBit = 0;
    unpackState.inputTop = static_cast<std::int32_t>(bytes.size());
    unpackState.inputEnd = unpackState.inputTop;
}

std::uint32_t maxLength(const std::vector<std::uint8_t>& lengths)
{
    std::uint32_t m = 0;
    for (std::uint8_t l : lengths)
        m = std::max<std::uint32_t>(m, l);
    return m;
}

struct FrequencyCase {
    const char* name;
    std::vector<std::uint32_t> frequencies;
};

std::vector<std::uint32_t> fibonacci(std::size_t n)
{
    std::vector<std::uint32_t> f{1, 1};
    while (f.size() < n)
        f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

TEST(HuffmanCode, LimitedCodesAreCompleteAndDecodeThroughTheDecodersTables)
{
    const FrequencyCase cases[] = {
        {"two symbols", {5, 9}},
        {"skewed 40 (unlimited depth 39)", fibonacci(40)},
        {"flat 298", std::vector<std::uint32_t>(298, 7)},
        {"sparse", {0, 0, 3, 0, 1, 0, 0, 90, 0, 2}},
    };
    for (const FrequencyCase& c : cases) {
        const auto lengths = buildCodeLengths(c.frequencies, kMaxCodeLength);
        EXPECT_LE(maxLength(lengths), kMaxCodeLength) << c.name;
        double kraft = 0;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            EXPECT_EQ(lengths[s] == 0, c.frequencies[s] == 0) << c.name << " symbol " << s;
            if (lengths[s])
                kraft += 1.0 / (1u << lengths[s]);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0) << c.name;

        // Every used symbol once, in a scrambled order, through the decoder.
        const auto codes = canonicalCodes(lengths);
        std::vector<std::uint32_t> order;
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s])
                order.push_back(static_cast<std::uint32_t>((s * 7) % lengths.size()));
        BitSink sink;
        std::vector<std::uint32_t> written;
        for (std::uint32_t s : order) {
            if (!lengths[s])
                continue;
            sink.writeBits(codes[s], lengths[s]);
            written.push_back(s);
        }
        loadDecoderInput(sink.finish());
        DecodeTable table;
        buildDecodeTable(lengths.data(), table, static_cast<std::uint32_t>(lengths.size()));
        for (std::uint32_t s : written)
            EXPECT_EQ(decodeSymbol(table), s) << c.name;
    }
}

// The cost of an optimal code is the sum of the weights of the merged
// nodes (each merge adds one bit to every symbol below it); a queue of
// merges gives it independently of how the lengths are built.
std::uint64_t optimalCost(const std::vector<std::uint32_t>& frequencies)
{
    std::vector<std::uint64_t> heap;
    for (std::uint32_t f : frequencies)
        if (f != 0)
            heap.push_back(f);
    if (heap.size() == 1)
        return heap[0];
    std::uint64_t cost = 0;
    const auto greater = [](std::uint64_t a, std::uint64_t b) { return a > b; };
    std::make_heap(heap.begin(), heap.end(), greater);
    while (heap.size() > 1) {
        std::pop_heap(heap.begin(), heap.end(), greater);
        const std::uint64_t a = heap.back();
        heap.pop_back();
        std::pop_heap(heap.begin(), heap.end(), greater);
        const std::uint64_t b = heap.back();
        heap.pop_back();
        cost += a + b;
        heap.push_back(a + b);
        std::push_heap(heap.begin(), heap.end(), greater);
    }
    return cost;
}

TEST(HuffmanCode, LengthsWithinTheLimitCostWhatAnOptimalCodeCosts)
{
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = 2 + next() % 297;
        std::vector<std::uint32_t> f(n);
        for (std::uint32_t& x : f) {
            // Zeros, ties and skew, as real counts have them.
            const std::uint32_t kind = next() % 4;
            x = kind == 0 ? 0 : kind == 1 ? 1 + next() % 3 : next() % (1u << (next() % 14));
        }
        f[next() % n] += 1;
        f[next() % n] += 1;
        const auto lengths = buildCodeLengths(f, kMaxCodeLength);
        if (maxLength(lengths) < kMaxCodeLength) {
            EXPECT_EQ(codedBits(f, lengths), optimalCost(f)) << "round " << round;
        }
        EXPECT_LE(maxLength(lengths), kMaxCodeLength);
    }
}

TEST(HuffmanCode, LimitCostsLittleOverTheUnlimitedOptimum)
{
    const auto f = fibonacci(30);
    const auto limited = buildCodeLengths(f, 15);
    const auto loose = buildCodeLengths(f, 30);
    EXPECT_EQ(maxLength(loose), 29u);
    const std::uint64_t a = codedBits(f, limited), b = codedBits(f, loose);
    EXPECT_GE(a, b);
    EXPECT_LT(static_cast<double>(a), static_cast<double>(b) * 1.01);
}

// A table set written by the writer, read by the decoder's table reader:
// the decoder's previous lengths must equal what was written, for a fresh
// set and for one written as changes against it.
TEST(TableSetCoder, DecoderReadsFreshAndDeltaSetsAsWritten)
{
    std::memset(&unpackState, 0, sizeof unpackState);
    TableSetCoder coder;
    std::vector<std::uint8_t> first(kLzTableSize, 0), second;
    for (std::size_t i = 0; i < 256; ++i)
        first[i] = static_cast<std::uint8_t>(6 + (i % 5));
    for (std::size_t i = 298; i < 330; ++i)
        first[i] = 5;
    first[kLzNewTables] = 12;
    second = first;
    for (std::size_t i = 40; i < 60; ++i)
        second[i] = 9;  // a small change: cheaper as changes
    const auto writeAndRead = [&](const std::vector<std::uint8_t>& lengths,
                                  const TableSetHeader& header) {
        BitSink sink;
        const bool kept = coder.write(sink, header, lengths);
        loadDecoderInput(sink.finish());
        readCodeTables();
        EXPECT_EQ(unpackState.audioMode != 0, header.multimedia);
        EXPECT_EQ(std::memcmp(unpackState.previousLengths, lengths.data(), lengths.size()), 0);
        EXPECT_EQ(std::memcmp(coder.previousLengths(), unpackState.previousLengths, kMaxTableSize),
                  0);
        return kept;
    };
    EXPECT_FALSE(writeAndRead(first, {false, 1}));
    const std::uint64_t asChanges = coder.costBits({false, 1}, second);
    const std::uint64_t fresh = TableSetCoder{}.costBits({false, 1}, second);
    EXPECT_LT(asChanges, fresh);
    // A coder told what was written prices the next set as the writer's
    // own coder does (the block grouper prices sets so, before writing).
    TableSetCoder assumed;
    assumed.assumePrevious(first);
    EXPECT_EQ(assumed.costBits({false, 1}, second), asChanges);
    assumed.assumePrevious(std::vector<std::uint8_t>(kLzTableSize, 0));
    EXPECT_EQ(assumed.costBits({false, 1}, second), fresh);
    EXPECT_TRUE(writeAndRead(second, {false, 1}));

    // A multimedia set of three channels after the LZ sets.
    std::vector<std::uint8_t> audio(kAudioSymbols * 3, 0);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<std::uint8_t>(i % kAudioSymbols < 128 ? 8 : 8);
    writeAndRead(audio, {true, 3});
    EXPECT_EQ(unpackState.channelCount, 3);
}

// The model of the decoder's input buffer against cases worked out from the
// decoder's refill rules.
TEST(BitSink, EndCheckFollowsTheDecodersLastRefill)
{
    struct Case {
        const char* name;
        std::size_t symbolBytes;  // bytes written before the check point
        std::size_t refillAt;     // a loop test at this byte (0: none)
        std::uint64_t packedSize;
        bool reads;
    };
    const Case cases[] = {
        {"no refill, 5 bytes ahead", 95, 0, 100, true},
        {"no refill, 4 bytes ahead", 96, 0, 100, false},
        {"refill that brought nothing", 8170, 8163, 8192, false},
        {"refill that brought one byte", 8170, 8163, 8193, true},
        {"refill with plenty", 8170, 8163, 20000, true},
    };
    for (const Case& c : cases) {
        BitSink sink;
        if (c.refillAt != 0) {
            for (std::size_t i = 0; i < c.refillAt; ++i)
                sink.writeBits(0, 8);
            sink.checkpoint(kRefillInLoop);
        }
        while (sink.bitPosition() < c.symbolBytes * 8)
            sink.writeBits(0, 8);
        EXPECT_EQ(BitSink::endCheckReads(sink.mark(), c.packedSize), c.reads) << c.name;
    }
}

// Bytes handed over midway change nothing: not the bytes, not the
// positions the refill model counts, not a rewind to a later mark.
TEST(BitSink, BytesTakenMidwayKeepBytesPositionsAndMarks)
{
    BitSink whole, taken;
    std::vector<std::uint8_t> pieces;
    BitSink::Mark wholeMark{}, takenMark{};
    for (std::uint32_t k = 0; k < 40000; ++k) {
        const std::uint32_t bits = 1 + k % 13;
        for (BitSink* sink : {&whole, &taken}) {
            sink->checkpoint(kRefillInLoop);
            sink->writeBits(k * 2654435761u, bits);
        }
        if (k % 997 == 0) {
            const std::vector<std::uint8_t> piece = taken.takeBytes(16);
            EXPECT_EQ(piece.size() % 16, 0u);
            pieces.insert(pieces.end(), piece.begin(), piece.end());
        }
        ASSERT_EQ(taken.bitPosition(), whole.bitPosition());
        if (k == 39900) {  // after the last bytes taken
            wholeMark = whole.mark();
            takenMark = taken.mark();
        }
    }
    EXPECT_GT(pieces.size(), 0u);
    EXPECT_EQ(taken.heldBytes() + pieces.size(), whole.heldBytes());
    for (std::uint64_t size : {30000u, 45000u, 60000u})
        EXPECT_EQ(BitSink::endCheckReads(takenMark, size), BitSink::endCheckReads(wholeMark, size));
    whole.rewind(wholeMark);
    taken.rewind(takenMark);
    whole.writeBits(5, 3);
    taken.writeBits(5, 3);
    const std::vector<std::uint8_t> rest = taken.finish();
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    EXPECT_TRUE(pieces == whole.finish());
    BitSink early;
    early.writeBits(0xABCD, 16);
    const BitSink::Mark before = early.mark();
    early.writeBits(0x1234, 16);
    early.takeBytes(1);
    EXPECT_THROW(early.rewind(before), std::logic_error);
}

}  // namespace

// The LZ decoder: every kind of symbol and its length rules, the ring of
// recent distances, the window and its flushes, and entries whose input is
// damaged or used up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/entry_reader.h"
#include "archive/reader_state.h"
#include "support/bit_writer.h"
#include "unpack/unpack.h"
#include "unpack/unpack_state.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t kWindow = 1u << 20;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// LZ lengths where every listed main symbol, distance slot and length slot
// has a code.
Lengths lzLengths(const std::vector<unsigned>& main,
                  const std::vector<unsigned>& distanceSlots = {},
                  const std::vector<unsigned>& lengthSlots = {})
{
    Lengths lengths = uniformLengths(kMainSymbols, main);
    const Lengths d = uniformLengths(kDistanceSymbols, distanceSlots);
    const Lengths r = uniformLengths(kRecentLengthSymbols, lengthSlots);
    lengths.insert(lengths.end(), d.begin(), d.end());
    lengths.insert(lengths.end(), r.begin(), r.end());
    return lengths;
}

std::vector<unsigned> range(unsigned from, unsigned to)
{
    std::vector<unsigned> v;
    for (unsigned i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// Runs unpackEntry on hand-made packed data with readerState set up as the
// extraction sets it up, and returns the bytes that reached the output.
class Decoder {
public:
    Decoder() : window_(kWindow) { resetUnpackState(window_.data()); }
    ~Decoder()
    {
        std::free(readerState.outputBuffer);
        readerState.outputBuffer = nullptr;
    }

    Bytes run(const Bytes& packed, std::uint32_t unpSize, bool solid = false, bool wanted = true)
    {
        packed_ = packed;
        source_ = ArchiveSource{packed_.data(), static_cast<std::uint32_t>(packed_.size()), 0};
        ReaderState& rs = readerState;
        rs.source = &source_;
        rs.packedRemaining = static_cast<std::uint32_t>(packed_.size());
        rs.encryptionVersion = 0;
        rs.fileHeader = FileHeader{};
        rs.fileHeader.flags = static_cast<std::uint16_t>(0x8000 | (solid ? 0x10 : 0));
        rs.fileHeader.unpSize = unpSize;
        rs.remainingOutput = static_cast<std::int32_t>(unpSize);
        rs.wanted = wanted ? 1 : 0;
        std::free(rs.outputBuffer);
        rs.outputBuffer =
            wanted ? static_cast<std::uint8_t*>(std::calloc(unpSize + 16, 1)) : nullptr;
        count_ = wanted ? 0 : 77;
        rs.outputSize = &count_;
        rs.window = window_.data();
        unpackCurrentEntry();
        rs.window = nullptr;
        if (!wanted)
            return {};
        return Bytes(rs.outputBuffer, rs.outputBuffer + count_);
    }
    std::uint32_t count() const { return count_; }
    std::uint8_t* window() { return window_.data(); }

private:
    Bytes window_;
    Bytes packed_;
    ArchiveSource source_{};
    std::uint32_t count_ = 0;
};

// One entry: `write` emits its symbols after a first table set.
Bytes decodeEntry(const Lengths& lengths, const std::function<void(Rar20Writer&)>& write,
                  std::uint32_t unpSize)
{
    Rar20Writer w;
    w.lzTables(lengths);
    write(w);
    Decoder d;
    return d.run(w.finishEntry(), unpSize);
}

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LzDecoder, ALiteralAndAMatchOfDistanceOneRepeatIt)
{
    const Bytes out = decodeEntry(
        lzLengths({'a', 271}, {0}),
        [](Rar20Writer& w) {
            w.literal('a');
            w.longMatch(1, 0, 0, 0);  // length 4, distance 1
        },
        5);
    EXPECT_EQ(out, text("aaaaa"));
}

struct SymbolCase {
    const char* what;
    std::function<void(Rar20Writer&)> write;
    Bytes expected;
};

TEST(LzDecoder, SymbolsAndTheirLengths)
{
    // Every used code gets the same length; the first literal 'Z' carries
    // no meaning beyond marking where the output starts. Bytes before the
    // first one come from the zeroed window.
    std::vector<unsigned> main = range(261, 268);
    for (unsigned s : range(270, 297))
        main.push_back(s);
    for (unsigned s : {256u, 257u, 258u, 259u, 260u, unsigned('Z'), unsigned('a'), unsigned('b'),
                       unsigned('c'), unsigned('d'), unsigned('e'), unsigned('f')})
        main.push_back(s);
    const Lengths lengths = lzLengths(main, range(0, 47), range(0, 27));

    const auto longAt = [](std::uint32_t distance) {
        return [distance](Rar20Writer& w) {
            w.literal('Z');
            const Slot d = distanceSlot(distance);
            w.longMatch(0, 0, d.slot, d.extra);
        };
    };
    const auto recentAt = [](std::uint32_t distance) {
        return [distance](Rar20Writer& w) {
            w.literal('Z');
            w.match(200, distance);
            w.recentMatch(0, 0);
        };
    };
    const std::vector<SymbolCase> cases = {
        {"261 extra 3: length 2 at distance 4",
         [](Rar20Writer& w) {
             w.literals(text("abcd"));
             w.shortMatch(0, 3);
         },
         text("abcdab")},
        {"268 extra 63: length 2 at distance 256",
         [](Rar20Writer& w) {
             w.literal('a');
             w.shortMatch(7, 63);
         },
         cat(text("a"), zeros(2))},
        {"264 extra 5: distance 16 + 1 + 5",
         [](Rar20Writer& w) {
             w.literals(text("abcdefabcdefabcdefabcdef"));
             w.shortMatch(3, 5);
         },
         text("abcdefabcdefabcdefabcdefcd")},
        {"270 + slot 8 extra 1 at slot 4 extra 1: length 12, distance 6",
         [](Rar20Writer& w) {
             w.literals(text("abcdef"));
             w.longMatch(8, 1, 4, 1);
         },
         text("abcdefabcdefabcdef")},
        {"270 at distance 8191: length 3", longAt(8191), cat(text("Z"), zeros(3))},
        {"270 at distance 8192: length 4", longAt(8192), cat(text("Z"), zeros(4))},
        {"270 at distance 262143: length 4", longAt(262143), cat(text("Z"), zeros(4))},
        {"270 at distance 262144: length 5", longAt(262144), cat(text("Z"), zeros(5))},
        {"270 at distance 257: no addition", longAt(257), cat(text("Z"), zeros(3))},
        {"297 extra 31 at distance 262144: the longest match, 260",
         [](Rar20Writer& w) {
             w.literal('Z');
             const Slot d = distanceSlot(262144);
             w.longMatch(27, 31, d.slot, d.extra);
         },
         cat(text("Z"), zeros(260))},
        {"257 slot 0 at recent distance 256: length 2", recentAt(256), cat(text("Z"), zeros(202))},
        {"257 slot 0 at recent distance 257: length 3", recentAt(257), cat(text("Z"), zeros(203))},
        {"257 slot 0 at recent distance 8192: length 4", recentAt(8192),
         cat(text("Z"), zeros(204))},
        {"257 slot 0 at recent distance 262144: length 5", recentAt(262144),
         cat(text("Z"), zeros(205))},
        {"257 slot 27 extra 31: length 257 at distance 3",
         [](Rar20Writer& w) {
             w.literals(text("abc"));
             w.match(3, 3);
             w.recentMatch(0, 27, 31);
         },
         [] {
             Bytes b;
             for (int i = 0; i < 3 + 3 + 257; ++i)
                 b.push_back(static_cast<std::uint8_t>("abc"[i % 3]));
             return b;
         }()},
        {"256 repeats the last match",
         [](Rar20Writer& w) {
             w.literals(text("abc"));
             w.match(3, 3);
             w.repeatLast();
             w.literal('d');
         },
         text("abcabcabcd")},
        {"256 right after a reset copies nothing",
         [](Rar20Writer& w) {
             w.repeatLast();
             w.literal('e');
         },
         text("e")},
    };
    for (const SymbolCase& c : cases) {
        const Bytes out =
            decodeEntry(lengths, c.write, static_cast<std::uint32_t>(c.expected.size()));
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(LzDecoder, RecentDistancesRing)
{
    std::vector<unsigned> main = range(0, 260);
    main.push_back(271);  // long match, length slot 1: 4 bytes
    const Lengths lengths = lzLengths(main, range(0, 47), {0, 1});

    struct Run {
        Rar20Writer w;
        Bytes expected;
        void copy(std::uint32_t distance, std::uint32_t length)
        {
            for (std::uint32_t i = 0; i < length; ++i)
                expected.push_back(expected[expected.size() - distance]);
        }
        void longMatch(std::uint32_t distance)
        {
            w.longMatch(1, 0, distanceSlot(distance).slot, distanceSlot(distance).extra);
            copy(distance, 4);
        }
    };
    const auto start = [&](Run& r) {
        r.w.lzTables(lengths);
        for (int i = 0; i < 250; ++i) {
            r.w.literal(static_cast<std::uint8_t>(i));
            r.expected.push_back(static_cast<std::uint8_t>(i));
        }
        r.longMatch(100);
        r.longMatch(200);
    };

    {
        Run r;  // after 100 and 200, 257 takes 200
        start(r);
        r.w.recentMatch(0, 1);  // length slot 1: 3
        r.copy(200, 3);
        Decoder d;
        EXPECT_EQ(d.run(r.w.finishEntry(), static_cast<std::uint32_t>(r.expected.size())),
                  r.expected);
        EXPECT_EQ(unpackState.recentIndex, 3u);
        EXPECT_EQ(unpackState.recentDistances[2], 200u);
    }
    {
        Run r;
        start(r);               // ring 100 200 . .
        r.w.recentMatch(1, 0);  // 258: 100, length 2; ring 100 200 100 .
        r.copy(100, 2);
        r.w.recentMatch(0, 0);  // 257: the newest is now 100; ring 100 200 100 100
        r.copy(100, 2);
        r.w.recentMatch(2, 0);  // 259: two before the newest, 200; ring 200 200 100 100
        r.copy(200, 2);
        r.w.repeatLast();  // 256: 2 at 200 again, stored once more; slot 1
        r.copy(200, 2);
        r.w.recentMatch(3, 0);  // 260: the oldest, slot (6 - 4) & 3 = 2: 100
        r.copy(100, 2);
        Decoder d;
        EXPECT_EQ(d.run(r.w.finishEntry(), static_cast<std::uint32_t>(r.expected.size())),
                  r.expected);
        const UnpackState& s = unpackState;
        EXPECT_EQ(s.recentIndex, 7u);
        EXPECT_EQ(s.recentDistances[0], 200u);
        EXPECT_EQ(s.recentDistances[1], 200u);
        EXPECT_EQ(s.recentDistances[2], 100u);
        EXPECT_EQ(s.recentDistances[3], 100u);
        EXPECT_EQ(s.lastDistance, 100u);
        EXPECT_EQ(s.lastLength, 2u);
    }
}

TEST(LzDecoder, RepeatAfterAResetStoresDistanceZero)
{
    Rar20Writer w;
    w.lzTables(lzLengths({'e', 256}));
    w.repeatLast();
    w.literal('e');
    Decoder d;
    EXPECT_EQ(d.run(w.finishEntry(), 1), text("e"));
    EXPECT_EQ(unpackState.recentIndex, 1u);
    EXPECT_EQ(unpackState.recentDistances[0], 0u);
    EXPECT_EQ(unpackState.lastLength, 0u);
}

TEST(LzDecoder, NewTablesInsideAnEntry)
{
    Rar20Writer w;
    w.lzTables(lzLengths({'a', 269}));
    w.literal('a');
    w.newTables();
    w.lzTables(lzLengths({'b', 'c'}));
    w.literals(text("bcb"));
    EXPECT_EQ(Decoder().run(w.finishEntry(), 4), text("abcb"));
}

TEST(LzDecoder, ModesSwitchInsideAnEntry)
{
    // LZ, then a one-channel multimedia set, then LZ again with a match
    // that reaches back over the multimedia bytes.
    Rar20Writer w;
    w.lzTables(lzLengths({'x', 269, 271}, {2}));
    w.literal('x');
    w.newTables();
    w.audioTables(1, Lengths(kAudioSymbols, 9));
    w.audioSymbol(0);    // predicted 0 - 0
    w.audioSymbol(251);  // predicted 0, minus 251: 5
    w.audioSymbol(256);
    w.lzTables(lzLengths({'y', 271}, {2}));
    w.literal('y');
    w.longMatch(1, 0, 2, 0);  // 4 at distance 3
    EXPECT_EQ(Decoder().run(w.finishEntry(), 8), (Bytes{'x', 0, 5, 'y', 0, 5, 'y', 0}));
}

// ---------------------------------------------------------------------------
// Window and flushes.

Bytes pseudoRandom(std::size_t n, std::uint32_t seed)
{
    Bytes b(n);
    for (std::uint8_t& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<std::uint8_t>(seed >> 16);
    }
    return b;
}

TEST(LzWindow, AnEntryLargerThanTheWindowComesOutWhole)
{
    // 1.5 MB: literals with matches mixed in, so the window wraps and is
    // flushed along the way.
    const Bytes noise = pseudoRandom(3000, 7);
    std::vector<unsigned> main = range(0, 255);
    main.push_back(297);
    Rar20Writer w;
    w.lzTables(lzLengths(main, range(0, 47)));
    Bytes expected;
    std::uint32_t seed = 1;
    while (expected.size() < 1500000) {
        seed = seed * 1103515245u + 12345u;
        if (expected.size() > 2000 && (seed >> 20) % 3 == 0) {
            const std::uint32_t distance = 1 + (seed >> 8) % 2000;
            const Slot d = distanceSlot(distance);
            w.longMatch(27, 0, d.slot, d.extra);  // length 227
            for (int i = 0; i < 227; ++i)
                expected.push_back(expected[expected.size() - distance]);
        } else {
            for (int i = 0; i < 50; ++i) {
                const std::uint8_t b = noise[(expected.size() + i * 7) % noise.size()];
                w.literal(b);
                expected.push_back(b);
            }
        }
    }
    Decoder d;
    const Bytes out = d.run(w.finishEntry(), static_cast<std::uint32_t>(expected.size()));
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}

TEST(LzWindow, AWantedSolidEntryAcrossTheWindowEnd)
{
    // Entry 1 (not wanted) fills the window up to 100 bytes before its end
    // with the pattern i mod 256; entry 2 (wanted, solid) continues it for
    // 300 bytes, across the end of the window.
    Rar20Writer w;
    w.lzTables(lzLengths(range(0, 297), {distanceSlot(256).slot}));
    for (int i = 0; i < 256; ++i)
        w.literal(static_cast<std::uint8_t>(i));
    std::uint32_t produced = 256;
    const std::uint32_t firstSize = kWindow - 100;
    while (produced < firstSize) {
        const unsigned length = std::min<std::uint32_t>(256, firstSize - produced);
        w.match(length, 256);
        produced += length;
    }
    const Bytes first = w.finishEntry();
    w.match(256, 256);
    w.match(44, 256);
    const Bytes second = w.finishEntry();

    Decoder d;
    d.run(first, firstSize, false, false);
    EXPECT_EQ(d.count(), 77u);  // not wanted: the counter is left alone
    EXPECT_EQ(unpackState.flushedPos, unpackState.writePos);
    EXPECT_EQ(unpackState.writePos, firstSize);
    const Bytes out = d.run(second, 300, true, true);
    Bytes expected;
    for (std::uint32_t i = firstSize; i < firstSize + 300; ++i)
        expected.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(unpackState.writePos, 200u);
}

TEST(LzWindow, FlushIsDueWhenFewerThan270BytesAreFree)
{
    // A solid entry of one literal starts with 2^20 - 269 or - 270 bytes
    // unflushed. With 269 free the loop flushes first; that run does not fit
    // the one-byte output and is dropped, the literal comes out alone. With
    // 270 free nothing is flushed until the end, when the whole run does not
    // fit and nothing comes out.
    const struct {
        std::uint32_t writePos;
        Bytes expected;
    } cases[] = {
        {kWindow - 269, text("q")},
        {kWindow - 270, {}},
    };
    for (const auto& c : cases) {
        Rar20Writer w;
        w.lzTables(lzLengths({'q'}));
        Decoder d;
        d.run(w.finishEntry(), 0);
        unpackState.flushedPos = 0;
        unpackState.writePos = c.writePos;
        w.literal('q');
        EXPECT_EQ(d.run(w.finishEntry(), 1, true), c.expected) << c.writePos;
        EXPECT_EQ(unpackState.flushedPos, unpackState.writePos);
    }
}

TEST(LzWindow, AMatchPastTheEntrySizeDropsTheFinalRun)
{
    Rar20Writer w;
    w.lzTables(lzLengths({'a', 271}, {0}));
    w.literal('a');
    w.longMatch(1, 0, 0, 0);  // 4 more: 5 bytes for an entry of 3
    Decoder d;
    EXPECT_EQ(d.run(w.finishEntry(), 3), Bytes{});
    EXPECT_EQ(readerState.remainingOutput, -1);
    EXPECT_EQ(unpackState.writePos, 5u);
}

TEST(LzWindow, AnEmptyEntryStillResetsAndReadsItsTables)
{
    Rar20Writer w;
    w.lzTables(lzLengths({'k'}));
    Decoder d;
    unpackState.recentIndex = 9;
    unpackState.previousLengths[5] = 3;
    d.window()[1000] = 0xAA;
    EXPECT_EQ(d.run(w.finishEntry(), 0), Bytes{});
    EXPECT_EQ(unpackState.recentIndex, 0u);
    EXPECT_EQ(unpackState.previousLengths[5], 0);
    EXPECT_EQ(unpackState.previousLengths['k'], 1);
    EXPECT_EQ(d.window()[1000], 0);
}

TEST(LzWindow, TablesAfterTheLastSymbolCarryToTheNextSolidEntry)
{
    Rar20Writer w;
    w.lzTables(lzLengths({'a', 269}));
    w.literals(text("aa"));
    w.newTables();
    w.lzTables(lzLengths({'m', 'n'}));
    const Bytes first = w.finishEntry();
    w.literals(text("nmn"));
    const Bytes second = w.finishEntry();
    Decoder d;
    EXPECT_EQ(d.run(first, 2), text("aa"));
    EXPECT_EQ(d.run(second, 3, true), text("nmn"));
}

// ---------------------------------------------------------------------------
// Damaged and used-up input: the entry ends, short, and never hangs.

TEST(LzDamage, CodesThatProduceNothingDoNotKeepTheLoopGoing)
{
    // 256 has the all-zero code and nothing was matched yet: every zero bit
    // is a repeat of length 0. The packed data ends after one zero byte.
    Lengths lengths(kLzTableSize, 0);
    lengths[256] = 1;  // 0
    lengths['a'] = 2;  // 10
    Rar20Writer w;
    w.lzTables(lengths);
    w.bits(0, 8);
    Decoder d;
    EXPECT_EQ(d.run(w.finishEntry(), 100), Bytes{});
    EXPECT_EQ(readerState.remainingOutput, -1);
}

TEST(LzDamage, ATableSetReadPastTheDataEndsTheEntry)
{
    // 269 coded as a single zero bit, and zero bits after it: a table set
    // of zeros that runs past the packed data.
    Rar20Writer w;
    w.lzTables(lzLengths({269}));
    w.bits(0, 2000);
    Decoder d;
    EXPECT_EQ(d.run(w.finishEntry(), 50), Bytes{});
}

TEST(LzDamage, ArbitraryBytesEndWithAtMostTheEntrySize)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const Bytes packed = pseudoRandom(1 + seed * 97 % 20000, seed);
        for (std::uint32_t size : {0u, 1u, 1000u, 300000u}) {
            Decoder d;
            const Bytes out = d.run(packed, size, false);
            EXPECT_LE(out.size(), size) << seed;
            EXPECT_LT(readerState.remainingOutput, 0) << seed;
        }
    }
}

TEST(LzDamage, AnEntryCutShortEndsWithWhatItHad)
{
    Rar20Writer w;
    w.lzTables(lzLengths(range(0, 255)));
    const Bytes data = pseudoRandom(20000, 3);
    w.literals(data);
    Bytes packed = w.finishEntry();
    packed.resize(packed.size() / 2);
    Decoder d;
    const Bytes out = d.run(packed, static_cast<std::uint32_t>(data.size()));
    EXPECT_LT(out.size(), data.size());
    ASSERT_GT(out.size(), 9000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 9000, data.begin()));
}

}  // namespace

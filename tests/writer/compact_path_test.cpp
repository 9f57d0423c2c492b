// The compact form parses wait in: every step comes back as it went in, it
// never takes more bytes than the stream it covers, and the codes worked
// out from it are those of the parse itself.

#include <gtest/gtest.h>

#include <stdexcept>

#include "pack/compact_path.h"
#include "pack/lz_parser.h"
#include "test_corpus.h"

namespace {

using pack::CompactPath;
using pack::LzPath;
using pack::LzStep;

// Length 0 marks a literal, which covers one byte; a literal followed by a match of 3 gives 1 + 3
// = 4.
std::size_t streamBytes(const LzPath& path)
{
    std::size_t n = 0;
    for (const LzStep& s : path)
        n += s.length == 0 ? 1 : s.length;
    return n;
}

// An item is either a run of literals or, when its literal count is 0, a single match. A run of 3
// is spread out again into three {0, 0} steps, so the result can be compared step by step with the
// original path.
LzPath readBack(const CompactPath& compact)
{
    LzPath out;
    CompactPath::Reader reader(compact);
    CompactPath::Item item;
    while (reader.next(item)) {
        for (std::uint32_t k = 0; k < item.literals; ++k)
            out.push_back({0, 0});
        if (item.literals == 0)
            out.push_back({item.length, item.distance});
    }
    return out;
}

LzPath literals(std::size_t n) { return LzPath(n, LzStep{0, 0}); }

LzPath copies(LzStep step, std::size_t n) { return LzPath(n, step); }

struct PathCase {
    const char* name;
    LzPath path;
};

TEST(CompactPath, GivesBackEveryStepInAtMostAByteAStreamByte)
{
    LzPath mixed = literals(3);
    // Length 2 is paired only with distances up to 256, since a longer one is refused. That leaves
    // 3 matches of length 2 and 7 * 8 = 56 others, each followed by a literal so that no two
    // matches touch.
    for (std::uint32_t length : {2u, 3u, 4u, 5u, 65u, 66u, 259u, 260u})
        for (std::uint32_t distance : {1u, 255u, 256u, 257u, 8191u, 8192u, 262144u, 1u << 20})
            if (length > 2 || distance <= 256) {
                mixed.push_back({length, distance});
                mixed.push_back({0, 0});
            }
    const PathCase cases[] = {
        {"empty", {}},
        {"one literal", literals(1)},
        {"a full run of literals", literals(128)},
        {"runs past one byte's count", literals(129 + 128 + 300)},
        {"matches of 2, the dearest form", copies({2, 256}, 1000)},
        {"matches of 3 far away", copies({3, 1u << 20}, 1000)},
        {"matches of 5 far away", copies({5, 300000}, 1000)},
        {"a literal between matches of 2",
         [] {
             LzPath p;
             for (int k = 0; k < 500; ++k) {
                 p.push_back({0, 0});
                 // Distances run from 1 (k = 0) to 256 (k = 255) and then start over, staying
                 // within what length 2 allows.
                 p.push_back({2, 1 + static_cast<std::uint32_t>(k % 256)});
             }
             return p;
         }()},
        {"every form at its edges", mixed},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CompactPath compact(c.path, streamBytes(c.path));
        // For 1000 matches of 2 the limit is 2000 bytes, so each match may take two at most; the
        // empty path must take none.
        EXPECT_LE(compact.byteCount(), streamBytes(c.path));
        const LzPath back = readBack(compact);
        // The sizes must agree before the loop indexes both paths by the same k.
        ASSERT_EQ(back.size(), c.path.size());
        for (std::size_t k = 0; k < back.size(); ++k) {
            EXPECT_EQ(back[k].length, c.path[k].length) << "step " << k;
            EXPECT_EQ(back[k].distance, c.path[k].distance) << "step " << k;
        }
    }
}

TEST(CompactPath, RefusesAMatchNoCodeCanCarry)
{
    // Each step breaks one bound: distance 257 for length 2, length above 260, distance 0,
    // distance above 1 << 20, length below 2.
    const LzStep bad[] = {{2, 257}, {261, 5}, {3, 0}, {3, (1u << 20) + 1}, {1, 4}};
    for (const LzStep& step : bad) {
        const LzPath path{{0, 0}, step};
        // 300 is more than any of these paths covers, the longest being 1 + 261 = 262 bytes.
        EXPECT_THROW(CompactPath(path, 300), std::logic_error)
            << "length " << step.length << " distance " << step.distance;
    }
}

TEST(CompactPath, ItsCodesAreThoseOfTheParse)
{
    const writer_test::Bytes text = writer_test::englishLikeText(200000, 5);
    for (int level : {1, 3, 5}) {
        SCOPED_TRACE(level);
        pack::LzParser parser(text.data(), text.size(), pack::ParserSettings::forLevel(level));
        // Histories carried over from chunk to chunk, as the writer does.
        pack::MatchHistory direct, compactHistory;
        // 200000 bytes make four whole chunks. `end` is not clamped, so a text size that is no
        // multiple of 50000 would send the last chunk past the end.
        for (std::size_t begin = 0; begin < text.size(); begin += 50000) {
            const std::size_t end = begin + 50000;
            const LzPath path = parser.parse(begin, end);
            const std::vector<pack::LzCode> expected =
                pack::codesOf(path, text.data(), begin, direct);
            std::vector<pack::LzCode> got;
            pack::forEachCode(CompactPath(path, end - begin), text.data(), begin, compactHistory,
                              [&got](const pack::LzCode& c) { got.push_back(c); });
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                // The first difference ends the test, and its index counts from the start of the
                // chunk, not of the text.
                ASSERT_EQ(got[k].main, expected[k].main) << "code " << k;
                ASSERT_EQ(got[k].second, expected[k].second) << "code " << k;
                ASSERT_EQ(got[k].extra1, expected[k].extra1) << "code " << k;
                ASSERT_EQ(got[k].extra2, expected[k].extra2) << "code " << k;
            }
        }
    }
}

}  // namespace

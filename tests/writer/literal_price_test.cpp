// The lazy and optimal parsers weigh a match against the literals it stands
// for. Text of 32 letters, drawn at random, costs five bits a literal. Add
// a six-byte copy of recent text after every 40 bytes: such a copy, coded
// as a match of 6 at a distance below 256, costs less than its 30 bits of
// literals, so every level must come out below the literals alone. A
// parser that prices literals at a fixed seven bits also takes the far
// matches of four bytes that such text is full of once the window is
// full, each dearer than its literals, and ends above them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "pack/archive_writer.h"
#include "read_back.h"
#include "test_corpus.h"

namespace {

using namespace writer_test;

Bytes fewLetterTextWithCopies(std::size_t size)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz .,;\n-";
    std::mt19937 random(7);
    Bytes out;
    out.reserve(size + 64);
    while (out.size() < size) {
        for (int i = 0; i < 40; ++i)
            out.push_back(static_cast<std::uint8_t>(kLetters[random() % 32]));
        const std::size_t back = std::min<std::size_t>(8 + random() % 193, out.size());
        const std::size_t from = out.size() - back;
        for (std::size_t i = 0; i < 6; ++i)
            out.push_back(out[from + i]);
    }
    out.resize(size);
    return out;
}

class LiteralPrice : public ::testing::TestWithParam<int> {};

TEST_P(LiteralPrice, FewLetterTextPacksBelowItsLiteralsAlone)
{
    const std::size_t size = 6 << 20;
    pack::ArchiveInput entry;
    entry.name = "letters.txt";
    entry.data = fewLetterTextWithCopies(size);
    std::vector<pack::ArchiveInput> entries{entry};
    pack::WriterOptions options;
    options.method = GetParam();
    pack::WriterStats stats;
    const auto archive = pack::buildArchive(entries, options, stats);
    EXPECT_LT(archive.size(), size * 5 / 8);
    EXPECT_EQ(readBackProblems(entries, archive, nullptr, options.solid), "");
}

INSTANTIATE_TEST_SUITE_P(Levels, LiteralPrice, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "m" + std::to_string(param.param);
                         });

}  // namespace

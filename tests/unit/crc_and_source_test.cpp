#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/archive_source.h"
#include "archive/crc32.h"
#include "archive/crc32_folding.h"

TEST(Crc32, KnownVectors)
{
    buildCrcTable();
    EXPECT_EQ(crc32Of("", 0), 0u);
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crcTable[1], 0x77073096u);
    EXPECT_EQ(crcTable[255], 0x2D02EF8Du);
}

TEST(Crc32, UpdateRunsOnFromTheGivenRegister)
{
    buildCrcTable();
    const std::uint32_t part = updateCrc(0xFFFFFFFFu, "1234", 4);
    EXPECT_EQ(~updateCrc(part, "56789", 5), 0xCBF43926u);
    EXPECT_EQ(updateCrc(0x12345678u, "x", 0), 0x12345678u);
}

TEST(Crc32, WholeBufferCheckAgreesWithTheByteWiseRegister)
{
    // The buffer check takes eight bytes at a time; every length and
    // alignment must give what the byte-wise update gives.
    buildCrcTable();
    std::uint8_t data[300];
    for (std::size_t i = 0; i < sizeof data; ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 17);
    for (std::uint32_t offset = 0; offset < 9; ++offset) {
        for (std::uint32_t length = 0; length + offset <= sizeof data; length += 7) {
            EXPECT_EQ(crc32Of(data + offset, length),
                      ~updateCrc(0xFFFFFFFFu, data + offset, length))
                << "offset " << offset << " length " << length;
        }
    }
}

TEST(Crc32, FoldingAgreesWithTheByteWiseRegister)
{
    // The folding form on its own (every multiple of 16 from its 64-byte
    // minimum, several registers, unaligned starts) and through crc32Of on
    // buffers large enough to take its 64-byte loop many times.
    if (!crcFoldingAvailable())
        GTEST_SKIP() << "this processor or build has no carry-less multiply";
    buildCrcTable();
    std::vector<std::uint8_t> data(1 << 20);
    std::uint32_t seed = 12345;
    for (auto& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 23);
    }
    for (const std::uint32_t start : {0xFFFFFFFFu, 0u, 0x89ABCDEFu}) {
        for (std::size_t offset = 0; offset < 3; ++offset) {
            for (std::size_t length = 64; length <= 1024; length += 16) {
                EXPECT_EQ(
                    updateCrcFolding(start, data.data() + offset, length),
                    updateCrc(start, data.data() + offset, static_cast<std::uint32_t>(length)))
                    << "register " << start << " offset " << offset << " length " << length;
            }
        }
    }
    for (const std::uint32_t length : {64u, 65u, 79u, 127u, 1000u, 65536u + 13u, 1u << 20}) {
        EXPECT_EQ(crc32Of(data.data() + 1, length - 1),
                  ~updateCrc(0xFFFFFFFFu, data.data() + 1, length - 1))
            << "length " << length - 1;
    }
}

TEST(Crc32, CopyWithCrcGivesTheBytesAndTheRegister)
{
    // The copy out of the decoder's window: every byte copied, none written
    // past the end, and the register of updateCrc, for lengths below and
    // above the folding's minimum and its 16-byte steps, unaligned on
    // either side.
    buildCrcTable();
    std::vector<std::uint8_t> data(70000);
    std::uint32_t seed = 987;
    for (auto& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 23);
    }
    std::vector<std::uint8_t> out(data.size() + 64);
    for (const std::uint32_t length : {0u, 1u, 15u, 63u, 64u, 65u, 80u, 127u, 1000u, 65537u}) {
        for (std::uint32_t from = 0; from < 3; ++from) {
            for (std::uint32_t to = 0; to < 2; ++to) {
                std::fill(out.begin(), out.end(), 0xA5);
                const std::uint32_t crc =
                    copyWithCrc(0x89ABCDEFu, out.data() + to, data.data() + from, length);
                EXPECT_EQ(crc, updateCrc(0x89ABCDEFu, data.data() + from, length))
                    << "length " << length << " from " << from << " to " << to;
                EXPECT_EQ(std::memcmp(out.data() + to, data.data() + from, length), 0)
                    << "length " << length << " from " << from << " to " << to;
                EXPECT_EQ(out[to + length], 0xA5) << "length " << length;
                if (to > 0) {
                    EXPECT_EQ(out[0], 0xA5) << "length " << length;
                }
            }
        }
    }
}

TEST(ReadSource, ReadsWholeCountsOrNothing)
{
    std::uint8_t bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    const struct {
        std::uint32_t offset;
        std::uint32_t count;
        std::uint32_t result;
        std::uint32_t offsetAfter;
    } cases[] = {
        {90, 10, 10, 100},  // ends exactly at the size
        {90, 11, 0, 90},    // one byte too many: nothing
        {0, 0, 0, 0},       // a count of 0
        {0, 100, 100, 100},
        {100, 1, 0, 100},
        {101, 0, 0, 101},
        {120, 1, 0, 120},          // an offset beyond the size
        {10, 0xFFFFFFFFu, 0, 10},  // huge counts do not wrap around
        {10, 0xFFFFFFF6u, 0, 10},
        {10, 0xFFFFFFFFu - 9, 0, 10},
    };
    for (const auto& c : cases) {
        ArchiveSource source{bytes, 100, c.offset};
        std::uint8_t out[128];
        std::memset(out, 0xEE, sizeof out);
        const std::uint32_t n = c.result > 0 ? c.count : 0;
        EXPECT_EQ(readSource(source, out, c.count), c.result) << c.offset << " + " << c.count;
        EXPECT_EQ(source.offset, c.offsetAfter) << c.offset << " + " << c.count;
        if (n > 0) {
            EXPECT_EQ(std::memcmp(out, bytes + c.offset, n), 0);
        }
        EXPECT_EQ(out[n], 0xEE) << "nothing is written past the count";
    }
}

TEST(ReadSource, AnEmptySourceRefusesEveryRead)
{
    ArchiveSource source{nullptr, 0, 0};
    std::uint8_t out[4] = {};
    EXPECT_EQ(readSource(source, out, 0), 0u);
    EXPECT_EQ(readSource(source, out, 1), 0u);
    EXPECT_EQ(readSource(source, out, 4), 0u);
    EXPECT_EQ(source.offset, 0u);
}

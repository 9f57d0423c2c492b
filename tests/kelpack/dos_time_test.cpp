// Decoding and converting the DOS date and time of entries.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "dos_time.h"
#include "source_tree.h"

#include <filesystem>
#include <fstream>

#include <utime.h>

namespace {

using kelpack::dosTimeToTimeT;
using kelpack::formatDosTime;

struct FormattedTime {
    std::uint32_t fileTime;
    const char* text;
};

TEST(DosTime, FormatsEveryFieldAsStored)
{
    const FormattedTime cases[] = {
        // date (44 << 9 | 3 << 5 | 15), time (13 << 11 | 45 << 5 | 15)
        {0x586F6DAFu, "2024-03-15 13:45:30"},
        {0x00210000u, "1980-01-01 00:00:00"},
        {0xFF9FBF7Du, "2107-12-31 23:59:58"},
        // Fields that name no real date are shown as they are.
        {0x00000000u, "1980-00-00 00:00:00"},
        {0xFFFFFFFFu, "2107-15-31 31:63:62"},
    };
    for (const FormattedTime& c : cases)
        EXPECT_EQ(formatDosTime(c.fileTime), c.text) << std::hex << c.fileTime;
}

TEST(DosTime, ConvertsARealLocalTime)
{
    std::time_t converted = 0;
    ASSERT_TRUE(dosTimeToTimeT(0x586F6DAFu, converted));
    const std::tm* local = std::localtime(&converted);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->tm_year + 1900, 2024);
    EXPECT_EQ(local->tm_mon + 1, 3);
    EXPECT_EQ(local->tm_mday, 15);
    EXPECT_EQ(local->tm_hour, 13);
    EXPECT_EQ(local->tm_min, 45);
    EXPECT_EQ(local->tm_sec, 30);
}

TEST(DosTime, RefusesToConvertFieldsThatNameNoRealTime)
{
    const std::uint32_t cases[] = {
        0x00000000u,  // month 0, day 0
        0x01A10000u,  // month 13
        0x00200000u,  // day 0
        0x0021C000u,  // hour 24
        0x0021BF80u,  // minute 60 (23 << 11 | 60 << 5)
        0x0021001Eu,  // seconds 60
        0x005F0000u,  // 31 February 1980
    };
    for (std::uint32_t fileTime : cases) {
        std::time_t converted = 0;
        EXPECT_FALSE(dosTimeToTimeT(fileTime, converted)) << std::hex << fileTime;
    }
}

// A file written on an even second is stored with that very second: the
// conversion between the file system's clock and the calendar must not lose
// a moment and so fall back to the even second before.
TEST(DosTime, AFileTimeOnAnEvenSecondIsStoredExactly)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kelpack_dos_time_" + std::to_string(::getpid()));
    std::ofstream(file) << "x";
    std::tm start{};
    start.tm_year = 2020 - 1900;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    const std::time_t first = std::mktime(&start);  // 2020-01-01 00:00:00, local time
    for (int i = 0; i < 24; ++i) {
        const std::time_t written = first + i * 86402;  // a day and an even second apart
        utimbuf times{written, written};
        ASSERT_EQ(::utime(file.string().c_str(), &times), 0);
        std::time_t stored = 0;
        ASSERT_TRUE(dosTimeToTimeT(kelpack::dosTimeOf(file.string()), stored));
        EXPECT_EQ(stored, written) << "case " << i;
    }
    std::filesystem::remove(file);
}

}  // namespace

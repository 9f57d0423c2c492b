// The wizard's text rules: the product folder, the proposed timeshift file,
// typed numbers and the "In memory" cap.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "wizard_text.h"

namespace {

// Checks four functions on plain text and numbers, with no window or file involved. Paths are
// edited in a fixed buffer by appendProductFolder() or returned as a string by
// defaultTimeshiftFile(); parseDecimal() and capBufferSize() deal with numbers. Most rules are
// rows in a table, so a new case is usually a new row, while the buffer limit has a test of its
// own.
struct AppendCase {
    const char* chosen;
    const char* destination;
};

TEST(AppendProductFolder, AddsKelmiraBelowTheChosenFolder)
{
    // A backslash is added only where the folder lacks one. A folder already called Kelmira still
    // gets another below it.
    const AppendCase cases[] = {
        {"D:\\Apps", "D:\\Apps\\Kelmira\\"},
        {"D:\\", "D:\\Kelmira\\"},
        {"C:\\Kelmira", "C:\\Kelmira\\Kelmira\\"},
        {"C:\\Program Files\\", "C:\\Program Files\\Kelmira\\"},
        {"", ""},  // empty stays empty
    };
    for (const AppendCase& c : cases) {
        char path[kPathTextSize] = {};
        std::strcpy(path, c.chosen);
        EXPECT_TRUE(appendProductFolder(path)) << c.chosen;
        EXPECT_STREQ(path, c.destination) << c.chosen;
    }
}

TEST(AppendProductFolder, FillsTheBufferToTheLastCharacterButNeverPastIt)
{
    // Nine characters. With a buffer of 260, a folder of 250 fills it exactly, and one of 251
    // would need 261 with the terminator.
    const std::size_t added = std::strlen("\\Kelmira\\");
    // Fits exactly: 259 characters and the terminator.
    std::string fits(kPathTextSize - 1 - added, 'a');
    char path[kPathTextSize + 8];
    // The filler and the 8 spare bytes make a write past the stated size visible.
    std::memset(path, '#', sizeof path);
    std::strcpy(path, fits.c_str());
    ASSERT_TRUE(appendProductFolder(path, kPathTextSize));
    EXPECT_EQ(std::strlen(path), kPathTextSize - 1);
    EXPECT_EQ(std::string(path), fits + "\\Kelmira\\");

    // One character more: refused, left as it was, nothing written beyond.
    std::string tooLong(kPathTextSize - added, 'a');
    std::memset(path, '#', sizeof path);
    std::strcpy(path, tooLong.c_str());
    EXPECT_FALSE(appendProductFolder(path, kPathTextSize));
    EXPECT_EQ(std::string(path), tooLong);
    for (std::size_t i = tooLong.size() + 1; i < sizeof path; ++i)
        ASSERT_EQ(path[i], '#') << i;
}

TEST(DefaultTimeshiftFile, PutsOneBackslashBetweenDirectoryAndFile)
{
    EXPECT_EQ(defaultTimeshiftFile("c:\\Kelmira\\"), "c:\\Kelmira\\timeshift.dat");
    EXPECT_EQ(defaultTimeshiftFile("d:\\tv"), "d:\\tv\\timeshift.dat");
    EXPECT_EQ(defaultTimeshiftFile(""), "\\timeshift.dat");
}

struct NumberCase {
    const char* typed;
    int value;
};

// Numbers out of range stop at INT_MAX or INT_MIN, where the standard leaves atoi undefined. A
// sign must be followed directly by a digit, so " - 5" gives 0.
TEST(ParseDecimal, ReadsTypedNumbersAsAtoiDoes)
{
    const NumberCase cases[] = {
        {"2000", 2000},
        {"  512", 512},
        {"\t+7", 7},
        {"-300", -300},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {" - 5", 0},
        {"007", 7},
        {"1 000", 1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(parseDecimal(c.typed), c.value) << '"' << c.typed << '"';
}

// `capped` counts only when `replaced` is true; the 0 in the other rows is never compared.
struct CapCase {
    int typed;
    int physicalMB;
    bool replaced;
    int capped;
};

TEST(CapBufferSize, CutsABufferAboveHalfThePhysicalMemory)
{
    // The limit is physicalMB / 2 in whole numbers: 1025 gives 512, and 0 gives 0, so even 1 is
    // cut.
    const CapCase cases[] = {
        {2000, 1024, true, 512}, {300, 1024, false, 0},
        {-5, 1024, false, 0},    {512, 1024, false, 0},    // exactly half stays
        {513, 1024, true, 512},  {2000, 1025, true, 512},  // half rounds down
        {1, 0, true, 0},
    };
    for (const CapCase& c : cases) {
        int capped = -1;
        EXPECT_EQ(capBufferSize(c.typed, c.physicalMB, capped), c.replaced)
            << c.typed << " of " << c.physicalMB;
        if (c.replaced) {
            EXPECT_EQ(capped, c.capped) << c.typed << " of " << c.physicalMB;
        }
    }
}

}  // namespace

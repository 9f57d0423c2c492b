// The listing's attribute, method and ratio columns, and the words and exit
// status for an entry that could not be read.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "commands.h"
#include "entry_format.h"
#include "entry_problem.h"

namespace {

using namespace kelpack;

// The columns stand in the fixed order R, H, S, D, A, with a dot for a clear bit. 0x37 is 0x20 +
// 0x10 + 0x04 + 0x02 + 0x01 and fills all five; 0x80 has no column and leaves only dots.
TEST(EntryFormat, AttributesShowOneLetterPerWindowsBit)
{
    const struct {
        std::uint32_t attributes;
        const char* text;
    } cases[] = {
        {0x00, "....."}, {0x20, "....A"}, {0x10, "...D."}, {0x01, "R...."},
        {0x02, ".H..."}, {0x04, "..S.."}, {0x37, "RHSDA"}, {0x80, "....."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAttributes(c.attributes), c.text) << std::hex << c.attributes;
}

// 0x30 is "stored" and 0x31 to 0x35 become m1 to m5. Values on either side, such as 0x36 and 0x00,
// are shown as hex with two digits.
TEST(EntryFormat, MethodNamesStoredAndTheFiveLevels)
{
    const struct {
        std::uint8_t method;
        const char* text;
    } cases[] = {
        {0x30, "stored"}, {0x31, "m1"}, {0x33, "m3"}, {0x35, "m5"}, {0x36, "0x36"}, {0x00, "0x00"},
    };
    // The int makes the message print a number; a std::uint8_t would be streamed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(formatMethod(c.method), c.text) << int{c.method};
}

// 2 of 3 is 66.7 and rounds up to 67%, 1 of 3 is 33.3 and rounds down. Growth is not capped at
// 100%, and an unpacked size of 0 gives "-" whatever the packed size, as there is nothing to
// divide by. The last case needs 64-bit arithmetic: 0xFFFFFFFF * 100 does not fit in 32 bits.
TEST(EntryFormat, RatioIsPackedOverUnpackedRoundedToNearest)
{
    const struct {
        std::uint64_t packed;
        std::uint64_t unpacked;
        const char* text;
    } cases[] = {
        {50, 100, "50%"}, {1, 3, "33%"}, {2, 3, "67%"}, {120, 100, "120%"},
        {0, 10, "0%"},    {0, 0, "-"},   {5, 0, "-"},   {0xFFFFFFFFull, 0xFFFFFFFFull, "100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatRatio(c.packed, c.unpacked), c.text) << c.packed << "/" << c.unpacked;
}

TEST(EntryFormat, CountsTakeTheNounInTheRightNumber)
{
    EXPECT_EQ(countOf(0, "file", "files"), "0 files");
    EXPECT_EQ(countOf(1, "file", "files"), "1 file");
    EXPECT_EQ(countOf(2, "entry", "entries"), "2 entries");
}

// Value-initialised, so the fields a case does not set are zero rather than indeterminate.
FileHeader headerWith(std::uint16_t flags, std::uint8_t unpVer)
{
    FileHeader header{};
    header.flags = flags;
    header.unpVer = unpVer;
    return header;
}

TEST(EntryProblem, NamesTheCauseAndTheExitStatus)
{
    // The BadData rows show how one status gets three texts: without flag 0x0004 it is plain
    // damage; with it, the text asks for a password if none was given and otherwise allows for a
    // wrong one. NoMemory is the one failure here that exits with kExitUsageOrIo, since it says
    // nothing about the archive's data.
    const struct {
        EntryStatus status;
        std::uint16_t flags;
        std::uint8_t unpVer;
        bool havePassword;
        const char* mentions;
        int exitStatus;
    } cases[] = {
        {EntryStatus::UnsupportedVersion, 0x8000, 29, false, "unsupported unpack version 29",
         kExitDataError},
        {EntryStatus::BadData, 0x8000, 20, false, "damaged data", kExitDataError},
        {EntryStatus::BadData, 0x8004, 20, false, "give its password with -p", kExitDataError},
        {EntryStatus::BadData, 0x8004, 20, true, "wrong password", kExitDataError},
        {EntryStatus::Unreachable, 0x8010, 20, false, "earlier entry", kExitDataError},
        {EntryStatus::NoMemory, 0x8000, 20, false, "memory", kExitUsageOrIo},
    };
    for (const auto& c : cases) {
        const std::string text =
            describeEntryProblem(c.status, headerWith(c.flags, c.unpVer), c.havePassword);
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        EXPECT_EQ(exitStatusFor(c.status), c.exitStatus) << text;
    }
    EXPECT_EQ(exitStatusFor(EntryStatus::Ok), kExitOk);
}

TEST(EntryFormat, NamesGoToTheTerminalWithoutTheirControlBytes)
{
    // Control bytes and 0x7F turn into \x and two uppercase hex digits, so that a name cannot
    // steer the terminal. The name with a zero byte is built with its length, 6, as the literal
    // alone would end after "nul".
    const struct {
        std::string name;
        const char* shown;
    } cases[] = {
        {"Docs\\Readme.txt", "Docs\\Readme.txt"},
        {"caf\xE9.txt", "caf\xE9.txt"},  // code-page letters stay as stored
        {"evil\x1B[2J.txt", "evil\\x1B[2J.txt"},
        {"two\nlines", "two\\x0Alines"},
        {"cr\rtab\tdel\x7F", "cr\\x0Dtab\\x09del\\x7F"},
        {std::string("nul\0in", 6), "nul\\x00in"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printableName(c.name), c.shown);
}

}  // namespace

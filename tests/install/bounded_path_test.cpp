/*
 * Checks the helpers that build paths in fixed character buffers, mostly with pairs of inputs on
 * either side of the point where the result and its terminator just fit. A helper returns false
 * when the result does not fit, and what it leaves behind differs: compose and workingDirectoryOf
 * leave an empty string, append and ensureTrailingBackslash leave the text as it was.
 */
#include "install/bounded_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace installpath;

TEST(ComposePath, JoinsPartsThatFit)
{
    char out[kPathSize];
    ASSERT_TRUE(compose(out, sizeof out, "c:\\Kelmira\\", "Modules\\boot", "\\24"));
    EXPECT_STREQ(out, "c:\\Kelmira\\Modules\\boot\\24");
}

TEST(ComposePath, RefusesAtTheFirstCharacterBeyondTheBuffer)
{
    // Guard bytes after the buffer show that a refused path leaves them alone.
    struct Guarded {
        char buffer[16];
        char guard[8];
    } g;
    std::memset(&g, 'G', sizeof g);
    const std::string fifteen(15, 'x');
    // 10 and 5 characters plus the terminator fill the 16 bytes exactly.
    EXPECT_TRUE(compose(g.buffer, sizeof g.buffer, fifteen.substr(0, 10).c_str(), "12345"));
    EXPECT_EQ(std::string(g.buffer), fifteen.substr(0, 10) + "12345");

    std::memset(&g, 'G', sizeof g);
    // 15 and 1 characters need 17 bytes with the terminator, one more than there is.
    EXPECT_FALSE(compose(g.buffer, sizeof g.buffer, fifteen.c_str(), "1"));
    EXPECT_STREQ(g.buffer, "");
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(8, 'G'));
}

TEST(ComposePath, EntryPathsHaveTheirOwnLargerBuffer)
{
    // The backslash brings the directory to 259 characters, and the name makes 359, or 360 bytes
    // with the terminator. One more character is refused, so the two checks together hold
    // kEntryPathSize at 360.
    const std::string dir = std::string(258, 'd') + "\\";  // the longest installDir
    const std::string name(100, 'n');
    char entry[kEntryPathSize];
    EXPECT_TRUE(compose(entry, sizeof entry, dir.c_str(), name.c_str()));  // 359 characters
    EXPECT_FALSE(compose(entry, sizeof entry, dir.c_str(), (name + "n").c_str()));
    char other[kPathSize];
    // The same directory with these 11 characters makes 270, too many for an ordinary path buffer.
    EXPECT_FALSE(compose(other, sizeof other, dir.c_str(), "Kelmira.ini"));
}

TEST(AppendPath, LeavesTheTextUnchangedWhenItDoesNotFit)
{
    char out[8] = "abc";
    // 3 and 4 characters plus the terminator fill all 8 bytes, so the next append has no room.
    EXPECT_TRUE(append(out, sizeof out, "defg"));
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_FALSE(append(out, sizeof out, "h"));
    EXPECT_STREQ(out, "abcdefg");
}

// An empty directory counts as success and stays empty; a backslash added to it would name the
// root of the current drive.
TEST(TrailingBackslash, IsAppendedOnceAndOnlyToANonEmptyDirectory)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"c:\\Kelmira", "c:\\Kelmira\\"},
        {"c:\\Kelmira\\", "c:\\Kelmira\\"},
        {"", ""},
        {"c:\\Program Files\\Kelmira", "c:\\Program Files\\Kelmira\\"},
        {"Kelmira/", "Kelmira/\\"},  // only a backslash counts as the end
    };
    for (const Case& c : cases) {
        char dir[kPathSize];
        std::strcpy(dir, c.before);
        EXPECT_TRUE(ensureTrailingBackslash(dir, sizeof dir)) << c.before;
        EXPECT_STREQ(dir, c.after) << c.before;
    }
}

TEST(TrailingBackslash, IsRefusedWhenTheDirectoryFillsItsBuffer)
{
    char dir[kPathSize];
    // The longest text the buffer can hold, leaving no byte for the backslash.
    const std::string full(kPathSize - 1, 'd');
    std::strcpy(dir, full.c_str());
    EXPECT_FALSE(ensureTrailingBackslash(dir, sizeof dir));
    EXPECT_EQ(std::string(dir), full);
}

TEST(WorkingDirectory, IsTheTargetCutAtItsLastBackslash)
{
    struct Case {
        const char* target;
        const char* directory;
    };
    const Case cases[] = {
        {"C:\\KELMIRA~1\\graphedt.exe", "C:\\KELMIRA~1"},
        {"c:\\Kelmira\\Kelmira.exe", "c:\\Kelmira"},
        {"Kelmira.exe", "Kelmira.exe"},  // no backslash: the whole path
        {"\\Kelmira.exe", ""},           // the only backslash is the first character
        {"c:\\", "c:"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[kPathSize];
        EXPECT_TRUE(workingDirectoryOf(out, sizeof out, c.target)) << c.target;
        EXPECT_STREQ(out, c.directory) << c.target;
    }
}

TEST(WorkingDirectory, IsRefusedRatherThanCut)
{
    char out[4];
    // The limit applies to the directory, not to the target: "abcd" needs 5 bytes and is refused,
    // while "abc" fits in 4 although its target is longer than the buffer.
    EXPECT_FALSE(workingDirectoryOf(out, sizeof out, "abcd\\e"));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(workingDirectoryOf(out, sizeof out, "abc\\e"));
    EXPECT_STREQ(out, "abc");
}

}  // namespace

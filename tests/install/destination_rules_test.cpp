/*
 * Checks the rules that judge an install destination by its text alone: whether it is blank,
 * whether it names only the root of a volume or share, whether a resolved path is the one
 * expected, and where the parent part of a relative name ends. The tables pair accepted forms with
 * near misses, so a looser or stricter comparison shows up as a failing row.
 */
#include "install/destination_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace installpath;

// Spaces and tabs alone are blank, while a single backslash already counts as text.
TEST(DestinationRules, BlankDestinationsNameNoFolder)
{
    EXPECT_TRUE(isBlankDestination(""));
    EXPECT_TRUE(isBlankDestination("   "));
    EXPECT_TRUE(isBlankDestination(" \t "));
    EXPECT_FALSE(isBlankDestination(" a "));
    EXPECT_FALSE(isBlankDestination("\\"));
}

TEST(DestinationRules, RootsOfDrivesSharesAndVolumesAreTold)
{
    const struct {
        const char* path;
        bool root;
    } cases[] = {
        {"C:\\", true},
        {"c:", true},
        {"Z:\\\\", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\", true},
        {"\\\\server", true},  // no share at all: no folder either
        {"\\\\?\\C:\\", true},
        {"\\\\?\\UNC\\server\\share\\", true},
        {"\\\\?\\unc\\server\\share", true},
        {"\\\\?\\Volume{0b1c}\\", true},
        {"\\\\.\\C:\\", true},
        {"C:\\Kelmira\\", false},
        {"C:\\Kelmira", false},
        {"\\\\server\\share\\Kelmira", false},
        {"\\\\?\\C:\\Kelmira\\", false},
        {"\\\\?\\UNC\\server\\share\\Kelmira", false},
        {"\\\\?\\Volume{0b1c}\\Kelmira", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isVolumeRoot(c.path), c.root) << c.path;
}

// The final path must equal base plus relative as a whole, neither shorter nor longer. Letter
// case, a trailing backslash and the kind of slash in the relative name make no difference, and a
// base that already ends in a backslash is joined without doubling it. An empty final path matches
// nothing here, even with an empty relative name.
TEST(DestinationRules, AFinalPathMatchesTheFolderAndTheRelativeNameOnly)
{
    const char base[] = "\\\\?\\C:\\users\\root\\Temp\\Kelmira";
    const struct {
        const char* finalPath;
        const char* base;
        const char* relative;
        bool same;
    } cases[] = {
        {"\\\\?\\C:\\users\\root\\Temp\\Kelmira", base, "", true},
        {"\\\\?\\C:\\users\\root\\Temp\\Kelmira\\", base, "", true},
        {"\\\\?\\C:\\Users\\Root\\TEMP\\kelmira\\Data\\readme.txt", base, "data/README.TXT", true},
        {"\\\\?\\C:\\users\\root\\Temp\\Kelmira\\Modules\\boot\\24", base, "Modules\\boot\\24\\",
         true},
        {"\\\\?\\C:\\Kelmira", "\\\\?\\C:\\", "Kelmira", true},
        // Reached through a link: somewhere else altogether.
        {"\\\\?\\C:\\victim\\Readme.txt", base, "Docs\\Readme.txt", false},
        // A sibling whose name starts like the folder's.
        {"\\\\?\\C:\\users\\root\\Temp\\Kelmira2\\Readme.txt", base, "Readme.txt", false},
        {"\\\\?\\C:\\users\\root\\Temp\\Kelmira\\Docs", base, "Docs\\Readme.txt", false},
        {"\\\\?\\C:\\users\\root\\Temp\\Kelmira\\Docs\\Readme.txt", base, "Docs", false},
        {"", base, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isFinalPathOf(c.finalPath, c.base, c.relative), c.same)
            << c.finalPath << " vs " << c.base << " + " << c.relative;
}

// The length leaves out the separator itself: "Filters" gives 7 and "Modules\boot" gives 12.
// Either slash separates, and 0 means that the name has no parent part.
TEST(DestinationRules, TheParentOfARelativeNameEndsAtItsLastSeparator)
{
    EXPECT_EQ(parentLength("Kelmira.exe"), 0u);
    EXPECT_EQ(parentLength("Filters\\mpgdec.ax"), 7u);
    EXPECT_EQ(parentLength("Modules\\boot\\24"), 12u);
    EXPECT_EQ(parentLength("data/README.TXT"), 4u);
    EXPECT_EQ(parentLength(""), 0u);
}

}  // namespace

// The optional module table: its contents after fill, and which archive
// entries it keeps out of the installation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module_table.h"

namespace {

// The tests compare these texts byte for byte through EXPECT_STREQ, so the Russian name stays
// spelled as code page 1251 escapes, independent of the encoding this source is saved in.
struct ExpectedRow {
    const char* englishName;
    const char* russianName;  // code page 1251
    const char* fileName;
    bool enabled;
};

// The index here is the index into ModuleTable::rows. The tests below rely on the same order by
// number: rows 0 and 1 start on, rows 2 and 3 start off.
const ExpectedRow kExpectedRows[4] = {
    {"EPG", "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 \xEF\xE5\xF0\xE5\xE4\xE0\xF7", "Wendra.Module",
     true},
    {"Scheduler", "\xCF\xEB\xE0\xED\xE8\xF0\xEE\xE2\xF9\xE8\xEA", "Ystrel.Module", true},
    {"WinLirc client", "WinLirk \xEA\xEB\xE8\xE5\xED\xF2", "Fellick.Module", false},
    {"Broadcast server", "Broadcast \xF1\xE5\xF0\xE2\xE5\xF0", "Dunmere.Module", false},
};

TEST(ModuleTableFill, GivesEachRowItsNameFileAndDefaultInBothLanguages)
{
    // A new table for each language, so the second fill cannot pass on values left by the first.
    for (bool russian : {false, true}) {
        ModuleTable table;
        table.fill(russian);
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE("row " + std::to_string(row) + (russian ? " russian" : " english"));
            const ExpectedRow& expected = kExpectedRows[row];
            EXPECT_STREQ(table.rows[row].displayName,
                         russian ? expected.russianName : expected.englishName);
            EXPECT_STREQ(table.rows[row].fileName, expected.fileName);
            EXPECT_EQ(table.rows[row].enabled, expected.enabled);
        }
    }
}

TEST(ModuleTableFill, RestoresTheDefaultsOverEarlierTicks)
{
    // Flipping every row turns on, on, off, off into off, off, on, on, so a fill that left even
    // one earlier tick alone would show up.
    ModuleTable table;
    table.fill(false);
    for (ModuleEntry& row : table.rows)
        row.enabled = !row.enabled;
    table.fill(true);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(table.rows[row].enabled, kExpectedRows[row].enabled) << row;
}

TEST(ModuleEntryAssign, CutsATextTooLongForItsBuffer)
{
    // 50 characters more than kModuleTextSize. The name must be cut to kModuleTextSize - 1
    // characters, which leaves room for the closing zero, and the other two values must still
    // arrive whole.
    const std::string longName(kModuleTextSize + 50, 'x');
    ModuleEntry entry;
    entry.assign(longName.c_str(), "f.Module", true);
    EXPECT_EQ(std::strlen(entry.displayName), kModuleTextSize - 1);
    EXPECT_STREQ(entry.fileName, "f.Module");
    EXPECT_TRUE(entry.enabled);
}

// One archive path and whether the default ticks keep it out of the installation.
struct ExclusionCase {
    const char* entryPath;
    bool excluded;
};

// With the defaults: rows 2 (Fellick) and 3 (Dunmere) are off.
const ExclusionCase kDefaultCases[] = {
    {"Modules\\Fellick.Module", true},
    {"Modules\\Dunmere.Module", true},
    {"Modules\\Wendra.Module", false},
    {"Modules\\Ystrel.Module", false},
    {"MODULES\\FELLICK.MODULE", true},  // case of A to Z ignored
    {"modules\\dunmere.module", true},
    {"Fellick.Module", true},            // the bare file name
    {"ellick.Module", false},            // shorter than the file name
    {"Modules\\XFellick.Module", true},  // plain suffix: no separator needed
    {"Other\\deep\\path\\Dunmere.Module", true},
    {"Modules\\Fellick.Module.bak", false},  // not at the end
    {"Modules\\Fellick.Modul", false},
    {"Modules", false},
    {"Kelmira.exe", false},
    {"", false},
};

// The match is on the end of the path, so length matters: "ellick.Module" has 13 characters
// against the 14 of "Fellick.Module" and must be rejected, as must the empty path.
TEST(ModuleTableIsExcluded, SkipsOnlyNamesEndingInADisabledModule)
{
    ModuleTable table;
    table.fill(false);
    for (const ExclusionCase& c : kDefaultCases) {
        EXPECT_EQ(table.isExcluded(c.entryPath), c.excluded) << c.entryPath;
    }
}

TEST(ModuleTableIsExcluded, FollowsTheUsersTicks)
{
    // Rows 0 and 3 are changed, one in each direction, while rows 1 and 2 keep their defaults as a
    // control. Filling in Russian shows that the file name decides, not the displayed one.
    ModuleTable table;
    table.fill(true);
    table.rows[0].enabled = false;  // "EPG" unticked
    table.rows[3].enabled = true;   // "Broadcast server" ticked
    EXPECT_TRUE(table.isExcluded("Modules\\Wendra.Module"));
    EXPECT_FALSE(table.isExcluded("Modules\\Dunmere.Module"));
    EXPECT_TRUE(table.isExcluded("Modules\\Fellick.Module"));
    EXPECT_FALSE(table.isExcluded("Modules\\Ystrel.Module"));
}

TEST(ModuleTableIsExcluded, ExcludesNothingWhenEveryModuleIsOn)
{
    ModuleTable table;
    table.fill(false);
    for (ModuleEntry& row : table.rows)
        row.enabled = true;
    // The expected column is ignored on purpose: even the paths marked true above must pass now.
    for (const ExclusionCase& c : kDefaultCases)
        EXPECT_FALSE(table.isExcluded(c.entryPath)) << c.entryPath;
}

TEST(ShouldInstallEntry, AsksTheProgramsOneTable)
{
    // moduleTable is a global that outlives each test, so it is filled first. This test leaves row
    // 1 off and row 2 on, so a later user has to fill it again.
    moduleTable.fill(false);
    EXPECT_FALSE(shouldInstallEntry("Modules\\Fellick.Module"));
    EXPECT_TRUE(shouldInstallEntry("Modules\\Wendra.Module"));
    moduleTable.rows[2].enabled = true;
    EXPECT_TRUE(shouldInstallEntry("Modules\\Fellick.Module"));
    moduleTable.rows[1].enabled = false;
    EXPECT_FALSE(shouldInstallEntry("modules\\ystrel.module"));
}

}  // namespace

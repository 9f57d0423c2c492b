// The NAME patterns of x: wildcards, the reader's name rule, folders.

#include <gtest/gtest.h>

#include "entry_selection.h"

namespace {

using kelpack::EntrySelection;
using kelpack::ListedEntry;
using kelpack::matchesPattern;

TEST(EntrySelection, MatchesWildcardsUnderTheReadersNameRule)
{
    // In the first '*a*b*c' row the stars take "x", "y" and "z"; in the second nothing is left for
    // the final c, so a match must reach the end of the name. Case is folded for ASCII letters
    // only: \xe4 and \xc4 stay different.
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"a.txt", "a.txt", true},
        {"A.TXT", "a.txt", true},
        {"docs/a.txt", "Docs\\a.txt", true},
        {"docs_a.txt", "Docs\\a.txt", true},  // '_' too, as the reader folds it
        {"a.txt", "a.txt2", false},
        {"*", "Docs\\a.txt", true},
        {"*.txt", "Docs\\Sub\\a.txt", true},  // '*' crosses folders
        {"*.txt", "a.txt.bak", false},
        {"Docs\\*", "Docs\\a.txt", true},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"Docs?a.txt", "Docs\\a.txt", false},  // '?' is never a separator
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybz", false},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        {"\xc4*", "\xc4\xe0\xed", true},  // bytes above 0x7F compared as they are
        {"\xe4*", "\xc4\xe0\xed", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

TEST(EntrySelection, TakesFoldersWithAllBelowThemAndTheFoldersAboveEachEntry)
{
    // Entries 0 to 2 are folders (0x10) and 3 to 5 are files (0x20). The `selected` columns below
    // follow this order.
    std::vector<ListedEntry> entries(6);
    const char* const names[] = {"Docs",        "Docs\\Sub",   "Other", "Docs\\Sub\\c.txt",
                                 "Docs\\a.txt", "Other\\d.txt"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].name = names[i];
        entries[i].header.attributes = i < 3 ? 0x10 : 0x20;
    }
    // A pattern is held against the whole stored name, so "c.txt" misses Docs\Sub\c.txt, while
    // "*c.txt" takes entry 3 and with it the folders 0 and 1 above. "Docs" takes 0 and everything
    // below it: 1, 3 and 4. A closing separator still names the folder. A pattern that hits
    // nothing is reported even when another one selects entries.
    const struct {
        std::vector<std::string> patterns;
        std::vector<bool> selected;
        std::vector<std::string> unmatched;
    } cases[] = {
        {{}, {true, true, true, true, true, true}, {}},
        {{"c.txt"}, {false, false, false, false, false, false}, {"c.txt"}},
        {{"*c.txt"}, {true, true, false, true, false, false}, {}},
        {{"docs\\sub\\"}, {true, true, false, true, false, false}, {}},
        {{"Docs"}, {true, true, false, true, true, false}, {}},
        {{"Other\\d.txt", "nope"}, {false, false, true, false, false, true}, {"nope"}},
    };
    // One selection is built per case from all patterns together; the message guards patterns[0]
    // because the first case has none.
    for (const auto& c : cases) {
        const EntrySelection selection(c.patterns, entries);
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(selection.selected(i), c.selected[i])
                << (c.patterns.empty() ? "(none)" : c.patterns[0]) << ": " << names[i];
        EXPECT_EQ(selection.unmatched(), c.unmatched);
    }
}

}  // namespace

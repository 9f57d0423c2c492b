#include "install/log_numbering.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(LogNumbering, NextLineNumberFollowsTheStandardDecimalConversion)
{
    struct Case {
        const char* count;
        int next;
    };
    const Case cases[] = {
        {"0", 1},  // the default of a section not yet written
        {"1", 2},
        {"8", 9},
        {"41", 42},
        {"007", 8},
        {"12abc", 13},  // leading digits count
        {"abc", 1},     // not a number: 0, so line 1 is replaced
        {"", 1},
        {"  5", 6},  // leading blanks skipped
        {"+3", 4},
        {"-3", -2},
        {"2147483646", INT_MAX},
        {"2147483647", INT_MAX},  // never wraps to a negative number
        {"99999999999999999999", INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uninstalllog::nextLineNumber(c.count), c.next) << '"' << c.count << '"';
}

TEST(LogNumbering, KeysArePlainDecimal)
{
    EXPECT_EQ(uninstalllog::lineKey(1), "1");
    EXPECT_EQ(uninstalllog::lineKey(10), "10");
    EXPECT_EQ(uninstalllog::lineKey(175), "175");
}

}  // namespace

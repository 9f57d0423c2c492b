// Which entry names may be written below the destination, and as which parts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "safe_path.h"

namespace {

using kelpack::checkEntryPath;
using kelpack::EntryPath;

struct AcceptedName {
    const char* name;
    std::vector<std::string> parts;
};

TEST(SafePath, AcceptsNamesBelowTheDestinationAndSplitsThemIntoParts)
{
    const AcceptedName cases[] = {
        {"readme.txt", {"readme.txt"}},
        {"Filters\\mlcom.ax", {"Filters", "mlcom.ax"}},
        {"Filters/mlcom.ax", {"Filters", "mlcom.ax"}},
        {"a/b\\c", {"a", "b", "c"}},
        {"a\\\\b", {"a", "b"}},      // doubled separator
        {".\\a\\.\\b", {"a", "b"}},  // '.' parts go
        {"Modules\\", {"Modules"}},  // trailing separator
        {"..a", {"..a"}},            // dots that are part of a name
        {"a..b\\c..", {"a..b", "c.."}},
        {".hidden", {".hidden"}},
        {"console.txt\\COM10\\nul1", {"console.txt", "COM10", "nul1"}},  // only near device names
        {"LPT0", {"LPT0"}},
        {"Modules\\boot\\24", {"Modules", "boot", "24"}},
        {"\xc4\xe0\xed\xed\xfb\\\xf4\xe0\xe9\xeb", {"\xc4\xe0\xed\xed\xfb", "\xf4\xe0\xe9\xeb"}},
    };
    for (const AcceptedName& c : cases) {
        const EntryPath path = checkEntryPath(c.name);
        EXPECT_TRUE(path.safe) << c.name << ": " << path.reason;
        EXPECT_EQ(path.parts, c.parts) << c.name;
        EXPECT_EQ(path.reason, "") << c.name;
    }
}

struct RefusedName {
    const char* name;
    const char* reasonMentions;
};

TEST(SafePath, RefusesNamesThatLeaveTheDestination)
{
    const RefusedName cases[] = {
        {"..\\evil.txt", "'..'"},
        {"../evil.txt", "'..'"},
        {"..", "'..'"},
        {"a\\..\\..\\evil.txt", "'..'"},
        {"a/b/../../../evil.txt", "'..'"},
        {"a\\..", "'..'"},
        {"...\\evil.txt", "'..'"},  // Windows reads "..." as ".."
        {".. \\evil.txt", "'..'"},  // trailing space stripped by Windows
        {". .\\evil.txt", "'..'"},
        {"\\abs.txt", "absolute"},
        {"/abs.txt", "absolute"},
        {"//server/share/x", "absolute"},
        {"\\\\server\\share\\x", "absolute"},
        {"C:\\x.txt", "drive letter"},
        {"c:x.txt", "drive letter"},
        {"Z:/x.txt", "drive letter"},
        {"dir\\file.txt:stream", "':'"},
        {"dir\\C:\\x", "':'"},
        {"CON", "device"},
        {"Docs\\nul.txt", "device"},
        {"aux .log", "device"},
        {"com1\\x", "device"},
        {"Lpt9.txt", "device"},
        {"", "empty"},
        {".", "no file"},
        {".\\.\\", "no file"},
    };
    for (const RefusedName& c : cases) {
        const EntryPath path = checkEntryPath(c.name);
        EXPECT_FALSE(path.safe) << c.name;
        EXPECT_TRUE(path.parts.empty()) << c.name;
        EXPECT_NE(path.reason.find(c.reasonMentions), std::string::npos)
            << c.name << ": reason was \"" << path.reason << "\"";
    }
}

}  // namespace

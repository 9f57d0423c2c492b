// Which entry names may be written below the destination, and as which parts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "safe_path.h"

namespace {

using kelpack::checkEntryPath;
using kelpack::EntryPath;
using kelpack::NameHost;

// Feeds tables of entry names to checkEntryPath and compares the returned EntryPath: its safe
// flag, its parts and its reason. Names on which both hosts agree are run once for each NameHost
// through kBothHosts, while names on which they differ are put to Posix and Windows side by side
// in one loop. The last test leaves the host argument out and lets _WIN32 choose the expected
// outcome. A refused name must come back without parts, and its reason is searched for a fragment.
constexpr NameHost kBothHosts[] = {NameHost::Posix, NameHost::Windows};

const char* hostName(NameHost host) { return host == NameHost::Windows ? "windows" : "posix"; }

// The parts are the expected components in order, without separators. The device-name test reuses
// the type and takes them as the Posix result alone.
struct AcceptedName {
    const char* name;
    std::vector<std::string> parts;
};

TEST(SafePath, AcceptsNamesBelowTheDestinationAndSplitsThemIntoParts)
{
    // Both separators split on both hosts, so "a/b\\c" gives a, b and c. Empty and '.' parts
    // vanish, which turns ".\\a\\.\\b" into a and b. The bytes above 0x7F in the last row must
    // come back unchanged.
    const AcceptedName cases[] = {
        {"readme.txt", {"readme.txt"}},
        {"Filters\\mlcom.ax", {"Filters", "mlcom.ax"}},
        {"Filters/mlcom.ax", {"Filters", "mlcom.ax"}},
        {"a/b\\c", {"a", "b", "c"}},
        {"a\\\\b", {"a", "b"}},      // doubled separator
        {".\\a\\.\\b", {"a", "b"}},  // '.' parts go
        {"Modules\\", {"Modules"}},  // trailing separator
        {"..a", {"..a"}},            // dots that are part of a name
        {"a..b\\c", {"a..b", "c"}},
        {".hidden", {".hidden"}},
        {"console.txt\\COM10\\nul1", {"console.txt", "COM10", "nul1"}},  // only near device names
        {"Modules\\boot\\24", {"Modules", "boot", "24"}},
        {"\xc4\xe0\xed\xed\xfb\\\xf4\xe0\xe9\xeb", {"\xc4\xe0\xed\xed\xfb", "\xf4\xe0\xe9\xeb"}},
    };
    for (const NameHost host : kBothHosts) {
        for (const AcceptedName& c : cases) {
            const EntryPath path = checkEntryPath(c.name, host);
            EXPECT_TRUE(path.safe) << hostName(host) << " " << c.name << ": " << path.reason;
            EXPECT_EQ(path.parts, c.parts) << c.name;
            EXPECT_EQ(path.reason, "") << c.name;
        }
    }
}

// The second field is only a fragment of the reason, so the rest of the wording may change without
// breaking a row.
struct RefusedName {
    const char* name;
    const char* reasonMentions;
};

TEST(SafePath, RefusesNamesThatLeaveTheDestination)
{
    // A '..' is refused wherever it stands, even in "a\\..", which would only lead back to the
    // destination itself. A drive letter counts as one only at the start of the name: "dir\\C:\\x"
    // is refused for its ':' instead.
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
        {"", "empty"},
        {".", "no file"},
        {".\\.\\", "no file"},
    };
    for (const NameHost host : kBothHosts) {
        for (const RefusedName& c : cases) {
            const EntryPath path = checkEntryPath(c.name, host);
            EXPECT_FALSE(path.safe) << hostName(host) << " " << c.name;
            // Parts collected before the bad one must not survive: "a\\..\\..\\evil.txt" has to
            // yield none, not a.
            EXPECT_TRUE(path.parts.empty()) << c.name;
            EXPECT_NE(path.reason.find(c.reasonMentions), std::string::npos)
                << c.name << ": reason was \"" << path.reason << "\"";
        }
    }
}

// Names that only Windows reads as other names: a device opened in any
// folder, a trailing dot or blank dropped. Elsewhere they are plain files.
TEST(SafePath, RefusesDeviceNamesOnlyForWindows)
{
    // One such part refuses the whole name on Windows, also when it is a folder, as in "com1\\x".
    // On Posix the parts keep their dots and blanks, so "Docs \\a.txt" still gives "Docs " with
    // its blank.
    const AcceptedName cases[] = {
        {"aux.c", {"aux.c"}},
        {"include\\Con.h", {"include", "Con.h"}},
        {"com1.txt", {"com1.txt"}},
        {"CON", {"CON"}},
        {"Docs\\nul.txt", {"Docs", "nul.txt"}},
        {"aux .log", {"aux .log"}},
        {"com1\\x", {"com1", "x"}},
        {"Lpt9.txt", {"Lpt9.txt"}},
        {"LPT0", {"LPT0"}},
        {"conout$", {"conout$"}},
        {"notes.", {"notes."}},
        {"a..b\\c..", {"a..b", "c.."}},
        {"Docs \\a.txt", {"Docs ", "a.txt"}},
    };
    for (const AcceptedName& c : cases) {
        const EntryPath posix = checkEntryPath(c.name, NameHost::Posix);
        EXPECT_TRUE(posix.safe) << c.name << ": " << posix.reason;
        EXPECT_EQ(posix.parts, c.parts) << c.name;
        const EntryPath windows = checkEntryPath(c.name, NameHost::Windows);
        EXPECT_FALSE(windows.safe) << c.name;
        EXPECT_TRUE(windows.parts.empty()) << c.name;
        EXPECT_NE(windows.reason.find("Windows reads as another name"), std::string::npos)
            << c.name << ": " << windows.reason;
    }
}

// The build decides the host: kelpack.exe (run under wine too) refuses
// "aux.c", the native kelpack writes it.
TEST(SafePath, TheDefaultIsTheHostItRunsOn)
{
#ifdef _WIN32
    EXPECT_FALSE(checkEntryPath("aux.c").safe);
    EXPECT_FALSE(checkEntryPath("Docs\\Con.h").safe);
#else
    EXPECT_TRUE(checkEntryPath("aux.c").safe);
    EXPECT_TRUE(checkEntryPath("Docs\\Con.h").safe);
#endif
    // An ordinary name passes in either build, so a default that refused everything would fail
    // here.
    EXPECT_TRUE(checkEntryPath("Docs\\readme.txt").safe);
}

}  // namespace

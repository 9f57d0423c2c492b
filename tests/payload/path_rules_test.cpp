// The uninstaller's path rules: which log lines it trusts and in which order
// it removes folders.
#include "path_rules.h"
#include "scope.h"

#include <gtest/gtest.h>

namespace {

using namespace path_rules;

struct PathCase {
    const char* path;
    bool plain;
};

TEST(PathRules, PlainAbsolutePaths)
{
    const PathCase cases[] = {
        {"c:\\Kelmira\\", true},
        {"C:\\Program Files\\Kelmira\\Filters\\mpgdec.ax", true},
        {"z:\\", true},
        {"c:\\Kelmira\\..\\Windows\\win.ini", false},
        {"c:\\Kelmira\\.\\Kelmira.exe", false},
        // Components that Windows trims to ".." or to another name, and
        // devices: the same rule as setup.exe's for the names it writes.
        {"c:\\Kelmira\\...\\Windows\\win.ini", false},
        {"c:\\Kelmira\\.. \\Windows\\win.ini", false},
        {"c:\\Kelmira\\. .\\Windows\\win.ini", false},
        {"c:\\Kelmira\\Docs\\Readme.txt.", false},
        {"c:\\Kelmira\\Docs\\nul .txt", false},
        {"c:\\Kelmira\\COM1\\x", false},
        {"c:\\Kelmira\\\\Kelmira.exe", false},
        {"c:\\Kelmira\\Kelmira.exe:stream", false},
        {"c:\\Kelmira\\*.exe", false},
        {"c:\\Kelmira\\a?c", false},
        {"c:/Kelmira/Kelmira.exe", false},
        {"\\\\server\\share\\Kelmira.exe", false},
        {"Kelmira\\Kelmira.exe", false},
        {"c:Kelmira.exe", false},
        {"1:\\Kelmira", false},
        {"", false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(isPlainAbsolutePath(c.path), c.plain) << c.path;
    }
}

TEST(PathRules, InsideAndSame)
{
    EXPECT_TRUE(isInside("c:\\Kelmira\\Filters\\mpgdec.ax", "c:\\Kelmira\\"));
    EXPECT_TRUE(isInside("C:\\KELMIRA\\filters", "c:\\Kelmira"));
    EXPECT_FALSE(isInside("c:\\Kelmira\\", "c:\\Kelmira\\"));
    EXPECT_FALSE(isInside("c:\\Kelmira", "c:\\Kelmira\\"));
    EXPECT_FALSE(isInside("c:\\Kelmira2\\x", "c:\\Kelmira\\"));
    EXPECT_FALSE(isInside("c:\\Other\\x", "c:\\Kelmira\\"));

    EXPECT_TRUE(samePath("c:\\Kelmira\\", "C:\\KELMIRA"));
    EXPECT_FALSE(samePath("c:\\Kelmira\\", "c:\\Kelmira2\\"));
    // Only A to Z fold: other bytes must match exactly.
    EXPECT_FALSE(samePath("c:\\\xC0", "c:\\\xE0"));
    EXPECT_EQ(withoutTrailingBackslash("c:\\"), "c:\\");
    EXPECT_EQ(fileNameOf("c:\\Kelmira\\Uninstall.exe"), "Uninstall.exe");
    EXPECT_TRUE(endsWithNoCase("c:\\Kelmira\\MPGDEC.AX", ".ax"));
    EXPECT_FALSE(endsWithNoCase("ax", ".ax"));
}

TEST(PathRules, DeepestFirstEachOnce)
{
    const std::vector<std::string> logged = {
        "c:\\Kelmira\\", "c:\\Kelmira\\Modules", "c:\\Kelmira\\Modules\\boot",
        "c:\\Kelmira\\Modules\\boot\\24", "c:\\Kelmira\\Filters", "c:\\Kelmira\\modules\\",
        "P\\Kelmira\\", "P\\Kelmira\\", "c:\\Kelmira\\Modules\\boot\\24\\",
    };
    const std::vector<std::string> expected = {
        "c:\\Kelmira\\Modules\\boot\\24", "c:\\Kelmira\\Modules\\boot", "c:\\Kelmira\\Modules",
        "c:\\Kelmira\\Filters", "c:\\Kelmira\\", "P\\Kelmira\\",
    };
    EXPECT_EQ(deepestFirst(logged), expected);
}

struct ScopeCase {
    const char* path;
    bool file;
    bool folder;
    bool filter;
};

TEST(RemovalScope, AttributesOnlyTheProductsOwnPaths)
{
    RemovalScope scope;
    scope.installDir = "c:\\Kelmira\\";
    scope.shortcutFolders = {"c:\\Users\\u\\Programs\\Kelmira\\"};
    scope.desktopFolders = {"c:\\Users\\u\\Desktop\\"};
    const ScopeCase cases[] = {
        {"c:\\Kelmira\\Kelmira.exe", true, true, false},
        {"C:\\KELMIRA\\Filters\\mpgdec.ax", true, true, true},
        {"c:\\Kelmira\\", false, true, false},
        {"c:\\Kelmira\\Filters\\", false, true, false},
        {"c:\\Kelmira\\..\\Windows\\win.ini", false, false, false},
        {"c:\\Windows\\system32\\kernel32.dll", false, false, false},
        {"c:\\Windows\\mpgdec.ax", false, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\Kelmira.lnk", true, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\Kelmira.exe", false, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\Sub\\Other.lnk", false, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\", false, true, false},
        {"c:\\Users\\u\\Programs\\", false, false, false},
        {"c:\\Users\\u\\Desktop\\Kelmira.lnk", true, false, false},
        {"c:\\Users\\u\\Desktop\\Other.lnk", false, false, false},
        {"c:\\Users\\u\\Desktop\\", false, false, false},
    };
    for (const ScopeCase& c : cases) {
        EXPECT_EQ(mayDeleteFile(scope, c.path), c.file) << "file " << c.path;
        EXPECT_EQ(mayRemoveFolder(scope, c.path), c.folder) << "folder " << c.path;
        EXPECT_EQ(mayUnregisterFilter(scope, c.path), c.filter) << "filter " << c.path;
    }
}

} // namespace

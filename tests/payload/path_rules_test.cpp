// The uninstaller's path rules: which log lines it trusts and in which order
// it removes folders.
#include "path_rules.h"
#include "scope.h"

#include <gtest/gtest.h>

namespace {

using namespace path_rules;

// Checks rules that work on the text of paths: which ones are plain and absolute, when two are the
// same or one lies inside the other, in which order folders go, and what a RemovalScope lets the
// uninstaller touch. Most tests run a table of paths with the answers expected for each.
// sampleScope supplies the folders for both RemovalScope tests, each folder once as given and once
// as its real path. None of the tests creates the files that its paths name.
struct PathCase {
    const char* path;
    bool plain;
};

TEST(PathRules, PlainAbsolutePaths)
{
    // A plain path is a drive letter, a colon and a backslash, then parts divided by single
    // backslashes, with one more allowed at the end. "c:Kelmira.exe" fails because it depends on
    // the current directory of the drive, and "1:\\Kelmira" because a digit is no drive letter.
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
    // A folder is not inside itself, with or without the trailing backslash. The match has to end
    // where a part ends; otherwise c:\Kelmira2\x would count as inside c:\Kelmira.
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
    // A drive root keeps its backslash, since "c:" alone means the current directory on that
    // drive.
    EXPECT_EQ(withoutTrailingBackslash("c:\\"), "c:\\");
    EXPECT_EQ(fileNameOf("c:\\Kelmira\\Uninstall.exe"), "Uninstall.exe");
    EXPECT_TRUE(endsWithNoCase("c:\\Kelmira\\MPGDEC.AX", ".ax"));
    // A text shorter than the ending is simply no match.
    EXPECT_FALSE(endsWithNoCase("ax", ".ax"));
}

TEST(PathRules, DeepestFirstEachOnce)
{
    // Windows removes only empty folders, so a child has to come before its parent. Repeats are
    // found without regard to case or a trailing backslash, and the first spelling stays:
    // "c:\\Kelmira\\modules\\" adds nothing to "c:\\Kelmira\\Modules". Modules and Filters, on the
    // same level, keep their logged order. "P\\Kelmira\\" is no absolute path but is kept, so
    // filtering is not this function's job.
    const std::vector<std::string> logged = {
        "c:\\Kelmira\\",
        "c:\\Kelmira\\Modules",
        "c:\\Kelmira\\Modules\\boot",
        "c:\\Kelmira\\Modules\\boot\\24",
        "c:\\Kelmira\\Filters",
        "c:\\Kelmira\\modules\\",
        "P\\Kelmira\\",
        "P\\Kelmira\\",
        "c:\\Kelmira\\Modules\\boot\\24\\",
    };
    const std::vector<std::string> expected = {
        "c:\\Kelmira\\Modules\\boot\\24",
        "c:\\Kelmira\\Modules\\boot",
        "c:\\Kelmira\\Modules",
        "c:\\Kelmira\\Filters",
        "c:\\Kelmira\\",
        "P\\Kelmira\\",
    };
    EXPECT_EQ(deepestFirst(logged), expected);
}

// The three answers stand for deleting as a file, removing as a folder and unregistering as a
// filter. They are independent: "c:\\Kelmira\\Kelmira.exe" is allowed both as file and as folder,
// because the text does not tell which it is, while a trailing backslash rules out the file.
struct ScopeCase {
    const char* path;
    bool file;
    bool folder;
    bool filter;
};

TEST(PathRules, DriveRoots)
{
    const PathCase cases[] = {
        // "plain" here: a drive root.
        {"C:\\", true},
        {"z:", true},
        {"C:\\Kelmira\\", false},
        {"C:\\Kelmira", false},
        {"\\\\server\\share\\", false},
        {"", false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(isDriveRoot(c.path), c.plain) << c.path;
    }
}

TEST(PathRules, PathSetTakesEachPathOnce)
{
    // The result of insert says whether the path was new. The calls build on each other: Docs is
    // refused the second time, despite other case and a trailing backslash, because the first call
    // put it in.
    PathSet set;
    EXPECT_TRUE(set.insert("c:\\Kelmira\\Docs"));
    EXPECT_FALSE(set.insert("C:\\KELMIRA\\docs\\"));
    EXPECT_TRUE(set.insert("c:\\Kelmira\\Docs2"));
    // Only A to Z fold, as in samePath.
    EXPECT_TRUE(set.insert("c:\\\xC0"));
    EXPECT_TRUE(set.insert("c:\\\xE0"));
    EXPECT_FALSE(set.insert("c:\\\xE0\\"));
}

// The first two real folders lie on other drives, so a result built from the wrong one shows at
// once. The desktop's differs only in the case of its drive letter. Each folder ends in a
// backslash.
RemovalScope sampleScope()
{
    RemovalScope scope;
    scope.installDir = "c:\\Kelmira\\";
    scope.programsFolder = "c:\\Users\\u\\Programs\\";
    scope.desktopFolder = "c:\\Users\\u\\Desktop\\";
    scope.realInstallDir = "D:\\Real\\Kelmira\\";
    scope.realProgramsFolder = "E:\\Menu\\";
    scope.realDesktopFolder = "C:\\Users\\u\\Desktop\\";
    return scope;
}

TEST(RemovalScope, AttributesOnlyTheProductsOwnPaths)
{
    const RemovalScope scope = sampleScope();
    // The install folder may be removed along with what is below it. In the programs folder only
    // the Kelmira subfolder may go, never the programs folder itself, and the desktop folder stays
    // as well. Unregistering is the narrowest right: a filter must have one of three names and lie
    // directly in Filters, so the same name in Filters\Sub may be deleted but not unregistered.
    const ScopeCase cases[] = {
        {"c:\\Kelmira\\Kelmira.exe", true, true, false},
        {"c:\\Kelmira\\", false, true, false},
        {"c:\\Kelmira\\Filters\\", false, true, false},
        {"c:\\Kelmira\\..\\Windows\\win.ini", false, false, false},
        {"c:\\Kelmira\\...\\win.ini", false, false, false},
        {"c:\\Windows\\system32\\kernel32.dll", false, false, false},
        {"c:\\Windows\\mpgdec.ax", false, false, false},
        // Only the filters that setup.exe registers, where it puts them.
        {"C:\\KELMIRA\\Filters\\mpgdec.ax", true, true, true},
        {"c:\\Kelmira\\Filters\\mlcom.ax", true, true, true},
        {"c:\\Kelmira\\Filters\\thsource.ax", true, true, true},
        {"c:\\Kelmira\\Docs\\notes.ax", true, true, false},
        {"c:\\Kelmira\\Filters\\other.ax", true, true, false},
        {"c:\\Kelmira\\mpgdec.ax", true, true, false},
        {"c:\\Kelmira\\Filters\\Sub\\mpgdec.ax", true, true, false},
        // Only the shortcuts that setup.exe makes.
        {"c:\\Users\\u\\Programs\\Kelmira\\Kelmira.lnk", true, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\uninstall.LNK", true, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\GraphEdit.lnk", true, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\Other.lnk", false, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\Kelmira.exe", false, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\Sub\\Kelmira.lnk", false, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira\\", false, true, false},
        {"c:\\Users\\u\\Programs\\", false, false, false},
        {"c:\\Users\\u\\Programs\\Kelmira.lnk", false, false, false},
        {"c:\\Users\\u\\Desktop\\Kelmira.lnk", true, false, false},
        {"c:\\Users\\u\\Desktop\\Other.lnk", false, false, false},
        {"c:\\Users\\u\\Desktop\\", false, false, false},
        // The all-users folders are not ours.
        {"c:\\Users\\Public\\Desktop\\Kelmira.lnk", false, false, false},
        {"c:\\ProgramData\\Programs\\Kelmira\\Kelmira.lnk", false, false, false},
    };
    for (const ScopeCase& c : cases) {
        EXPECT_EQ(mayDeleteFile(scope, c.path), c.file) << "file " << c.path;
        EXPECT_EQ(mayRemoveFolder(scope, c.path), c.folder) << "folder " << c.path;
        EXPECT_EQ(mayUnregisterFilter(scope, c.path), c.filter) << "filter " << c.path;
    }
}

TEST(RemovalScope, ExpectedRealPathsFollowEachFoldersRealPath)
{
    const RemovalScope scope = sampleScope();
    // The matching folder at the front is replaced by its real path and the rest is kept as
    // written: "C:\\KELMIRA\\Docs\\" matches despite its case and becomes
    // "D:\\Real\\Kelmira\\Docs\\". A path outside all three folders gives an empty string.
    const char* cases[][2] = {
        {"c:\\Kelmira\\Docs\\x", "D:\\Real\\Kelmira\\Docs\\x"},
        {"C:\\KELMIRA\\Docs\\", "D:\\Real\\Kelmira\\Docs\\"},
        {"c:\\Kelmira\\", "D:\\Real\\Kelmira\\"},
        {"c:\\Kelmira", "D:\\Real\\Kelmira\\"},
        {"c:\\Users\\u\\Programs\\Kelmira\\Kelmira.lnk", "E:\\Menu\\Kelmira\\Kelmira.lnk"},
        {"c:\\Users\\u\\Programs\\Kelmira", "E:\\Menu\\Kelmira"},
        {"c:\\Users\\u\\Desktop\\Kelmira.lnk", "C:\\Users\\u\\Desktop\\Kelmira.lnk"},
        {"c:\\Kelmira2\\x", ""},
        {"c:\\Windows\\win.ini", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expectedRealPath(scope, c[0]), c[1]) << c[0];
    }

    // When a folder's real path is not known, the result is empty too; it does not fall back on
    // the path as given, so a caller must treat empty as no answer.
    RemovalScope unknown = scope;
    unknown.realProgramsFolder.clear();
    EXPECT_EQ(expectedRealPath(unknown, "c:\\Users\\u\\Programs\\Kelmira\\Kelmira.lnk"), "");
}

}  // namespace

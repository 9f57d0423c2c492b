/*
 * Creates shortcuts with makeShortcut() and createShellLink(), loads the saved .lnk files again
 * through the shell's COM interfaces, and compares target, working directory and arguments. It
 * also checks which lines makeShortcut() adds to the uninstall log. COM has to be initialised on
 * the thread before a link is made or read. The links go to the user's own Programs menu and
 * desktop, so the fixture removes them before and after each test.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "install/shell_integration.h"
#include "install/uninstall_log.h"
#include "tests/install/windows/test_files.h"
#include "tests/install/windows/wizard_doubles.h"

namespace {

// The strings mean something only when loaded is true; it stays false if the link object cannot be
// made or the file cannot be loaded.
struct LinkContents {
    bool loaded = false;
    std::string target;
    std::string workingDirectory;
    std::string arguments;
};

LinkContents readLink(const std::string& linkPath)
{
    LinkContents contents;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return contents;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        // IPersistFile takes wide paths only, while the tests work with paths in the system code
        // page.
        WCHAR widePath[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH);
        if (SUCCEEDED(file->Load(widePath, STGM_READ))) {
            char text[MAX_PATH] = "";
            // SLGP_RAWPATH asks for the path as it is stored in the link, without expanding
            // environment variables.
            link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
            contents.target = text;
            // Emptied before each call, so that a call that writes nothing gives an empty string
            // and not the value read before it.
            text[0] = '\0';
            link->GetWorkingDirectory(text, MAX_PATH);
            contents.workingDirectory = text;
            text[0] = '\0';
            link->GetArguments(text, MAX_PATH);
            contents.arguments = text;
            contents.loaded = true;
        }
        file->Release();
    }
    link->Release();
    return contents;
}

// An empty string means that the shell gave no path; the first test of the fixture checks for
// that.
std::string folderOf(ShortcutPlace place)
{
    char path[MAX_PATH];
    return specialFolderPath(place, path) ? std::string(path) : std::string();
}

// The call returns 0 on failure and the size it needs when the buffer is too small, so both cases
// fall back to the path as given. It works only for a path that exists.
std::string shortForm(const std::string& path)
{
    char out[MAX_PATH];
    const DWORD length = GetShortPathNameA(path.c_str(), out, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(out) : path;
}

// A missing key or section gives an empty string. Numbers come back as text, which is why the
// counts are compared with "2" and "3".
std::string logValue(const char* section, const char* key)
{
    char value[MAX_PATH] = "";
    GetPrivateProfileStringA(section, key, "", value, sizeof value, uninstallLog.path());
    return value;
}

// The install folder and the uninstall log lie in separate fresh folders, so the log does not
// depend on the target directory.
class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        // The blank makes the name one that has a different short form where the volume keeps
        // short names, so a link with the long path would be noticed.
        installDir_ = freshFolder("shortcut-target") + "with blank\\";
        // freshFolder() makes only the parent. The folder itself has to exist, or shortForm()
        // would return the long path unchanged.
        CreateDirectoryA(installDir_.c_str(), nullptr);
        resetWizard(installDir_.c_str());
        uninstallLog.reset(freshFolder("shortcut-log").c_str());
        programs_ = folderOf(ShortcutPlace::ProgramsMenu);
        desktop_ = folderOf(ShortcutPlace::Desktop);
        removeTree(programs_ + "\\Kelmira");
        DeleteFileA((desktop_ + "\\Kelmira.lnk").c_str());
    }
    void TearDown() override
    {
        removeTree(programs_ + "\\Kelmira");
        DeleteFileA((desktop_ + "\\Kelmira.lnk").c_str());
        closeWizard();
    }

    std::string installDir_;
    std::string programs_;
    std::string desktop_;
};

TEST_F(Shortcuts, TheShellGivesBothPlacesWithoutATrailingBackslash)
{
    ASSERT_FALSE(programs_.empty());
    ASSERT_FALSE(desktop_.empty());
    // Callers append "\Kelmira" themselves, so a trailing backslash here would be doubled in the
    // links and in the log.
    EXPECT_NE(programs_.back(), '\\');
    EXPECT_NE(desktop_.back(), '\\');
    EXPECT_TRUE(directoryExists(programs_)) << programs_;
}

TEST_F(Shortcuts, ProgramsMenuLinksGoToTheKelmiraSubfolderAndAreLogged)
{
    // The arguments are given once as an empty string and once as a null pointer; both have to end
    // up as no arguments in the link.
    makeShortcut("Kelmira.exe", "Kelmira.lnk", ShortcutPlace::ProgramsMenu, "");
    makeShortcut("Kelmira.exe", "Kelmira.lnk", ShortcutPlace::Desktop, "");
    makeShortcut("graphedt.exe", "GraphEdit.lnk", ShortcutPlace::ProgramsMenu, nullptr);

    const std::string folder = programs_ + "\\Kelmira\\";
    const std::string shortDir = shortForm(installDir_);
    // shortDir ends in a backslash like installDir_, and the link's working directory does not, so
    // the last character is cut off.
    const std::string workingDirectory = shortDir.substr(0, shortDir.size() - 1);
    struct Expected {
        std::string link;
        std::string target;
    };
    // In the order of the calls above, because the Files section is compared with this array entry
    // by entry.
    const Expected links[] = {
        {folder + "Kelmira.lnk", shortDir + "Kelmira.exe"},
        {desktop_ + "\\Kelmira.lnk", shortDir + "Kelmira.exe"},
        {folder + "GraphEdit.lnk", shortDir + "graphedt.exe"},
    };
    for (const Expected& e : links) {
        const LinkContents contents = readLink(e.link);
        ASSERT_TRUE(contents.loaded) << e.link;
        EXPECT_EQ(contents.target, e.target) << e.link;
        EXPECT_EQ(contents.workingDirectory, workingDirectory) << e.link;
        EXPECT_EQ(contents.arguments, "") << e.link;
    }

    // The subfolder once per Programs-menu shortcut, none for the desktop.
    EXPECT_EQ(logValue("Dirs", "count"), "2");
    EXPECT_EQ(logValue("Dirs", "1"), folder);
    EXPECT_EQ(logValue("Dirs", "2"), folder);
    EXPECT_EQ(logValue("Files", "count"), "3");
    EXPECT_EQ(logValue("Files", "1"), links[0].link);
    EXPECT_EQ(logValue("Files", "2"), links[1].link);
    EXPECT_EQ(logValue("Files", "3"), links[2].link);
}

TEST_F(Shortcuts, ALinkIsLoggedEvenWhenItCannotBeSaved)
{
    // A file where the subfolder should be: the folder cannot be made, so
    // neither can the link, and both are logged all the same.
    ASSERT_TRUE(writeWholeFile(programs_ + "\\Kelmira", "in the way"));
    // Nothing is returned to check here: the failure shows only in the missing link file.
    makeShortcut("Uninstall.exe", "Uninstall.lnk", ShortcutPlace::ProgramsMenu, nullptr);
    EXPECT_FALSE(fileExists(programs_ + "\\Kelmira\\Uninstall.lnk"));
    EXPECT_EQ(logValue("Dirs", "1"), programs_ + "\\Kelmira\\");
    EXPECT_EQ(logValue("Files", "1"), programs_ + "\\Kelmira\\Uninstall.lnk");
    // The obstacle is a plain file, which removeTree() in TearDown() would leave in place because
    // it removes only directories and their contents.
    DeleteFileA((programs_ + "\\Kelmira").c_str());
}

TEST(ShellLink, WorkingDirectoryIsTheTargetCutAtItsLastBackslash)
{
    // This test does not use the fixture, so it has to initialise COM itself.
    CoInitialize(nullptr);
    const std::string folder = freshFolder("shell-link");
    const std::string link = folder + "test.lnk";
    struct Case {
        const char* target;
        const char* workingDirectory;
    };
    // Nothing creates these targets; the links are only saved and read back. Cutting
    // "c:\Kelmira.exe" at its last backslash leaves "c:" and not "c:\".
    const Case cases[] = {
        {"c:\\Program Files\\Kelmira\\Kelmira.exe", "c:\\Program Files\\Kelmira"},
        {"c:\\Kelmira.exe", "c:"},
    };
    for (const Case& c : cases) {
        // The second save replaces the first link of the same name.
        ASSERT_TRUE(SUCCEEDED(createShellLink(c.target, link.c_str(), "", "/quiet"))) << c.target;
        const LinkContents contents = readLink(link);
        ASSERT_TRUE(contents.loaded);
        EXPECT_EQ(contents.target, c.target);
        EXPECT_EQ(contents.workingDirectory, c.workingDirectory);
        EXPECT_EQ(contents.arguments, "/quiet");
    }
}

}  // namespace

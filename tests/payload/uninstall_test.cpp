// Uninstall.exe undoes an installation as Uninstall.ini records it, removes
// itself and the product folder, and touches nothing that the log cannot
// vouch for.
#include "test_support.h"

#include <shlobj.h>

#include <gtest/gtest.h>

namespace {

using namespace payload_test;

const char kFiltersKey[] = "SOFTWARE\\Kelmira\\Filters";
const char kEntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelmira";

// Appends numbered lines the way setup.exe does.
void logLine(const std::string& logPath, const char* section, const std::string& text)
{
    char count[20] = {};
    GetPrivateProfileStringA(section, "count", "0", count, sizeof count, logPath.c_str());
    const std::string next = std::to_string(atoi(count) + 1);
    WritePrivateProfileStringA(section, "count", next.c_str(), logPath.c_str());
    WritePrivateProfileStringA(section, next.c_str(), text.c_str(), logPath.c_str());
}

std::string regsvr32()
{
    char systemDir[MAX_PATH] = {};
    GetSystemDirectoryA(systemDir, MAX_PATH);
    return std::string(systemDir) + "\\regsvr32.exe";
}

BOOL CALLBACK collectStaticText(HWND child, LPARAM data)
{
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0) {
        wchar_t text[1024] = {};
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(child, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 5000, &copied);
        char utf8[4096] = {};
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
        *reinterpret_cast<std::string*>(data) += utf8;
    }
    return TRUE;
}

// The texts of a message box, in UTF-8, once it shows any (a box may be
// found while it is still being filled).
std::string messageText(HWND box)
{
    std::string text;
    for (int attempt = 0; attempt < 100 && text.empty(); ++attempt) {
        EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(&text));
        if (text.empty()) {
            Sleep(50);
        }
    }
    return text;
}

// An installed product in <temp>\Kelmira\, as setup.exe leaves it: files,
// the log, Kelmira.ini, a registered filter, shortcuts and the uninstall
// entry.
class UninstallRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteMachineKey(kFiltersKey);
        deleteMachineKey(kEntryKey);
        install = folder.path() + "Kelmira\\";
        programs = shellFolder(CSIDL_PROGRAMS) + "\\Kelmira\\";
        desktopLink = shellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Kelmira.lnk";
        // Under wine the desktop is often a link to the host's home folder:
        // a Kelmira.lnk that is already there is put aside, not deleted.
        ASSERT_FALSE(folderExists(programs)) << "a Kelmira folder is already in the Programs menu";
        if (fileExists(desktopLink)) {
            ASSERT_TRUE(MoveFileA(desktopLink.c_str(), setAside().c_str())) << desktopLink;
        }

        for (const char* dir : {"", "Modules", "Modules\\boot", "Modules\\boot\\24", "Filters", "Docs"}) {
            makeFolder(install + dir);
            logLine(log(), "Dirs", install + dir);
        }
        const char* files[][2] = {
            {"Filters\\mpgdec.ax", "Filters\\mpgdec.ax"},
            {"Kelmira.exe", "Kelmira.exe"},
            {"Uninstall.exe", "Uninstall.exe"},
            {"Docs\\Readme.txt", "Docs\\Readme.txt"},
            {"Modules\\boot\\24\\Boot.bmp", "Modules\\boot\\24\\Boot.bmp"},
            {"Modules\\Wendra.Module", "Modules\\Wendra.Module"},
        };
        for (const auto& file : files) {
            logLine(log(), "Files", install + file[1]);
            copyInto(stagedFile(file[0]), install + file[1]);
        }
        SetFileAttributesA((install + "Docs\\Readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);

        makeFolder(programs.substr(0, programs.size() - 1));
        for (const char* link : {"Kelmira.lnk", "Uninstall.lnk"}) {
            logLine(log(), "Dirs", programs);
            writeFile(programs + link, "not a real shortcut");
            logLine(log(), "Files", programs + link);
        }
        writeFile(desktopLink, "not a real shortcut");
        logLine(log(), "Files", desktopLink);

        writeMachineString(kEntryKey, "DisplayName", "Kelmira");
        writeMachineString(kEntryKey, "UninstallString", "\"" + uninstaller() + "\"");

        logLine(log(), "Filters", filter());
        ASSERT_EQ(runProgram(regsvr32(), "/s \"" + filter() + "\""), 0);
        ASSERT_TRUE(filterRegistered());

        writeFile(install + "Kelmira.ini", "[Options]\r\nLanguage=English\r\n");
        writeFile(install + "Kelmira.trace.txt", "IniFound=1\r\n");
    }

    void TearDown() override
    {
        deleteMachineKey(kFiltersKey);
        deleteMachineKey("SOFTWARE\\Kelmira");
        deleteMachineKey(kEntryKey);
        removeTree(programs);
        DeleteFileA(desktopLink.c_str());
        if (fileExists(setAside())) {
            MoveFileA(setAside().c_str(), desktopLink.c_str());
        }
    }

    std::string setAside() const { return desktopLink + ".set-aside-by-payload-test"; }

    std::string log() const { return install + "Uninstall.ini"; }
    std::string uninstaller() const { return install + "Uninstall.exe"; }
    std::string filter() const { return install + "Filters\\mpgdec.ax"; }
    bool filterRegistered() const
    {
        std::string path;
        return readMachineString(kFiltersKey, "mpgdec", path);
    }
    bool entryPresent() const { return machineKeyExists(kEntryKey); }

    // Runs the uninstaller to its end and waits for its helper to remove it.
    long uninstallSilently()
    {
        const long code = runProgram(uninstaller(), "/S");
        EXPECT_TRUE(waitUntilGone(uninstaller(), 20000)) << "Uninstall.exe is still there";
        return code;
    }

    // Everything of the installation is still in place.
    void expectUntouched()
    {
        for (const char* file : {"Filters\\mpgdec.ax", "Kelmira.exe", "Uninstall.exe",
                                 "Docs\\Readme.txt", "Modules\\boot\\24\\Boot.bmp",
                                 "Modules\\Wendra.Module", "Kelmira.ini"}) {
            EXPECT_TRUE(fileExists(install + file)) << file;
        }
        EXPECT_TRUE(fileExists(programs + "Kelmira.lnk"));
        EXPECT_TRUE(fileExists(desktopLink));
        EXPECT_TRUE(filterRegistered());
        EXPECT_TRUE(entryPresent());
    }

    // Everything of the installation is gone, the product folder included.
    void expectAllGone()
    {
        EXPECT_TRUE(waitUntilGone(install, 20000)) << "the product folder is still there";
        EXPECT_FALSE(folderExists(programs)) << programs;
        EXPECT_FALSE(fileExists(desktopLink));
        EXPECT_FALSE(filterRegistered());
        EXPECT_FALSE(entryPresent());
        EXPECT_TRUE(folderExists(folder.path())) << "the folder above the product must stay";
    }

    TempFolder folder;
    std::string install;
    std::string programs;
    std::string desktopLink;
};

TEST_F(UninstallRun, SilentRemovesEverythingItLoggedAndItself)
{
    EXPECT_EQ(uninstallSilently(), 0);
    expectAllGone();
}

TEST_F(UninstallRun, KeepsWhatTheLogDoesNotName)
{
    writeFile(install + "Docs\\My notes.txt", "mine");
    EXPECT_EQ(uninstallSilently(), 0);
    EXPECT_TRUE(fileExists(install + "Docs\\My notes.txt"));
    for (const char* gone : {"Kelmira.exe", "Kelmira.ini", "Kelmira.trace.txt", "Uninstall.ini",
                             "Docs\\Readme.txt", "Filters", "Modules"}) {
        EXPECT_FALSE(GetFileAttributesA((install + gone).c_str()) != INVALID_FILE_ATTRIBUTES) << gone;
    }
    EXPECT_FALSE(filterRegistered());
    EXPECT_FALSE(entryPresent());
}

TEST_F(UninstallRun, LeavesLogLinesOutsideItsFoldersAlone)
{
    const std::string victim = folder.path() + "victim.txt";
    const std::string victimDir = folder.path() + "victim-dir";
    writeFile(victim, "not the product's");
    makeFolder(victimDir);
    logLine(log(), "Files", victim);
    logLine(log(), "Files", install + "..\\victim.txt");
    logLine(log(), "Dirs", victimDir);
    logLine(log(), "Filters", victim);

    EXPECT_EQ(uninstallSilently(), 3);
    EXPECT_TRUE(fileExists(victim));
    EXPECT_TRUE(folderExists(victimDir));
    expectAllGone();
}

TEST_F(UninstallRun, KeepsTheEntryOfAnotherInstallation)
{
    writeMachineString(kEntryKey, "UninstallString", "\"d:\\Elsewhere\\Kelmira\\Uninstall.exe\"");
    EXPECT_EQ(uninstallSilently(), 0);
    std::string kept;
    EXPECT_TRUE(readMachineString(kEntryKey, "UninstallString", kept));
    EXPECT_EQ(kept, "\"d:\\Elsewhere\\Kelmira\\Uninstall.exe\"");
    EXPECT_TRUE(waitUntilGone(install, 20000));
}

TEST_F(UninstallRun, ReportsAFileItCannotDeleteAndRemovesTheRest)
{
    const std::string busy = install + "Kelmira.exe";
    HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(uninstallSilently(), 3);
    CloseHandle(held);
    EXPECT_TRUE(fileExists(busy));
    EXPECT_FALSE(fileExists(install + "Docs\\Readme.txt"));
    EXPECT_FALSE(fileExists(log()));
    EXPECT_FALSE(filterRegistered());
    EXPECT_FALSE(entryPresent());
}

TEST_F(UninstallRun, AnUnusableLogRemovesNothing)
{
    const std::string own = install;
    const std::string cases[][2] = {
        {"no log", ""},
        {"count is not a number",
         "[Dirs]\r\ncount=two\r\n1=" + own + "\r\n[Files]\r\ncount=1\r\n1=" + own + "Kelmira.exe\r\n"},
        {"a numbered line is missing",
         "[Dirs]\r\ncount=1\r\n1=" + own + "\r\n[Files]\r\ncount=3\r\n1=" + own + "Kelmira.exe\r\n"
         "3=" + own + "Docs\\Readme.txt\r\n"},
        {"the log of another folder",
         "[Dirs]\r\ncount=1\r\n1=d:\\Elsewhere\\Kelmira\\\r\n[Files]\r\ncount=1\r\n1=" + own +
             "Kelmira.exe\r\n"},
        {"no Dirs section", "[Files]\r\ncount=1\r\n1=" + own + "Kelmira.exe\r\n"},
        {"not a profile file at all", std::string("\x7f\x45LF\x01\x00\x00garbage", 13)},
        {"a count past any installation", "[Dirs]\r\ncount=99999999\r\n1=" + own + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        DeleteFileA(log().c_str());
        if (c[0] != "no log") {
            writeFile(log(), c[1]);
        }
        EXPECT_EQ(runProgram(uninstaller(), "/S"), 2);
        Sleep(500); // no helper may be on its way either
        expectUntouched();
    }
}

// The uninstaller asks first, in the product's language, and a No keeps
// everything.
TEST_F(UninstallRun, AsksInTheProductsLanguageAndNoKeepsEverything)
{
    const char* cases[][2] = {
        {"English", "Remove Kelmira and all of its components from this computer?"},
        {"Russian", "\xD0\xA3\xD0\xB4\xD0\xB0\xD0\xBB\xD0\xB8\xD1\x82\xD1\x8C Kelmira"}, // "Удалить Kelmira"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        writeFile(install + "Kelmira.ini", std::string("[Options]\r\nLanguage=") + c[0] + "\r\n");
        Process process = startProgram(uninstaller(), "");
        ASSERT_NE(process.process, nullptr);
        HWND box = waitForWindow(process, "#32770", 30000);
        ASSERT_NE(box, nullptr) << "no question was asked";
        EXPECT_NE(messageText(box).find(c[1]), std::string::npos) << messageText(box);
        PostMessageA(box, WM_COMMAND, IDNO, 0);
        EXPECT_EQ(finishProgram(process, 30000), 1);
        expectUntouched();
    }
}

TEST_F(UninstallRun, YesRemovesEverythingAndSaysSo)
{
    Process process = startProgram(uninstaller(), "");
    ASSERT_NE(process.process, nullptr);
    HWND question = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(question, nullptr);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    // The question closes, and the outcome follows in a box of its own.
    for (int i = 0; i < 600 && IsWindow(question); ++i) {
        Sleep(50);
    }
    ASSERT_FALSE(IsWindow(question));
    HWND outcome = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(outcome, nullptr) << "no outcome was shown";
    EXPECT_NE(messageText(outcome).find("Kelmira was removed from this computer."),
              std::string::npos)
        << messageText(outcome);
    PostMessageA(outcome, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(finishProgram(process, 30000), 0);
    EXPECT_TRUE(waitUntilGone(uninstaller(), 20000));
    expectAllGone();
}

} // namespace

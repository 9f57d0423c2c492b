// Uninstall.exe undoes an installation as Uninstall.ini records it, removes
// itself and the product folder, and touches nothing that the log cannot
// vouch for.
#include "test_support.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A log with the product folder under "Dirs" and fileLines lines under
// "Files", each naming a file of the installation in own.
std::string manyLines(const std::string& own, int fileLines)
{
    std::string text = "[Dirs]\r\ncount=1\r\n1=" + own +
                       "\r\n[Files]\r\ncount=" + std::to_string(fileLines) + "\r\n";
    const char* names[] = {"Kelmira.exe", "Docs\\Readme.txt", "Modules\\Wendra.Module",
                           "Filters\\mpgdec.ax"};
    for (int i = 1; i <= fileLines; ++i) {
        text += std::to_string(i) + "=" + own + names[i % 4] + "\r\n";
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

        for (const char* dir :
             {"", "Modules", "Modules\\boot", "Modules\\boot\\24", "Filters", "Docs"}) {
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
    bool registered(const char* filterName) const
    {
        std::string path;
        return readMachineString(kFiltersKey, filterName, path);
    }

    // Rewrites the log with extra lines at the end of its "Files" section, in
    // one write (a line at a time through the profile functions would take
    // minutes for thousands of lines).
    void appendFileLines(const std::vector<std::string>& extra)
    {
        std::string text;
        for (const char* section : {"Dirs", "Files", "Filters"}) {
            std::vector<std::string> lines = sectionValues(section);
            if (std::string(section) == "Files") {
                lines.insert(lines.end(), extra.begin(), extra.end());
            }
            text +=
                std::string("[") + section + "]\r\ncount=" + std::to_string(lines.size()) + "\r\n";
            for (size_t i = 0; i < lines.size(); ++i) {
                text += std::to_string(i + 1) + "=" + lines[i] + "\r\n";
            }
        }
        writeFile(log(), text);
    }

    std::vector<std::string> sectionValues(const char* section) const
    {
        char count[20] = {};
        GetPrivateProfileStringA(section, "count", "0", count, sizeof count, log().c_str());
        std::vector<std::string> lines;
        for (int i = 1; i <= atoi(count); ++i) {
            char line[MAX_PATH] = {};
            GetPrivateProfileStringA(section, std::to_string(i).c_str(), "", line, sizeof line,
                                     log().c_str());
            lines.push_back(line);
        }
        return lines;
    }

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
        for (const char* file :
             {"Filters\\mpgdec.ax", "Kelmira.exe", "Uninstall.exe", "Docs\\Readme.txt",
              "Modules\\boot\\24\\Boot.bmp", "Modules\\Wendra.Module", "Kelmira.ini"}) {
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
        EXPECT_FALSE(GetFileAttributesA((install + gone).c_str()) != INVALID_FILE_ATTRIBUTES)
            << gone;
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
    // Components that Windows trims to "..": each of these lines names
    // victim.txt beside the product folder.
    for (const char* parent : {"..", "...", ".. ", ". ."}) {
        SCOPED_TRACE(parent);
        logLine(log(), "Files", install + parent + "\\victim.txt");
        logLine(log(), "Filters", install + "Filters\\" + parent + "\\..\\victim.txt");
        logLine(log(), "Dirs", install + parent + "\\victim-dir");
    }
    logLine(log(), "Files", victim);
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
        {"count is not a number", "[Dirs]\r\ncount=two\r\n1=" + own +
                                      "\r\n[Files]\r\ncount=1\r\n1=" + own + "Kelmira.exe\r\n"},
        {"a numbered line is missing", "[Dirs]\r\ncount=1\r\n1=" + own +
                                           "\r\n[Files]\r\ncount=3\r\n1=" + own +
                                           "Kelmira.exe\r\n"
                                           "3=" +
                                           own + "Docs\\Readme.txt\r\n"},
        {"the log of another folder",
         "[Dirs]\r\ncount=1\r\n1=d:\\Elsewhere\\Kelmira\\\r\n[Files]\r\ncount=1\r\n1=" + own +
             "Kelmira.exe\r\n"},
        {"no Dirs section", "[Files]\r\ncount=1\r\n1=" + own + "Kelmira.exe\r\n"},
        {"not a profile file at all", std::string("\x7f\x45LF\x01\x00\x00garbage", 13)},
        {"a count past any installation", "[Dirs]\r\ncount=99999999\r\n1=" + own + "\r\n"},
        // Every line there, each naming a file of the installation, but 4097
        // lines in all: more than any installation logs.
        {"more lines than any installation logs", manyLines(own, 4096)},
        {"larger than any installation's log",
         "[Dirs]\r\ncount=1\r\n1=" + own + "\r\n[Files]\r\ncount=1\r\n1=" + own +
             "Kelmira.exe\r\n;" + std::string(1200 * 1000, 'x') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        DeleteFileA(log().c_str());
        if (c[0] != "no log") {
            writeFile(log(), c[1]);
        }
        EXPECT_EQ(runProgram(uninstaller(), "/S"), 2);
        Sleep(500);  // no helper may be on its way either
        expectUntouched();
    }
}

// The uninstaller asks first, in the product's language, and a No keeps
// everything.
TEST_F(UninstallRun, AsksInTheProductsLanguageAndNoKeepsEverything)
{
    const char* cases[][2] = {
        {"English", "Remove Kelmira and all of its components from this computer?"},
        {"Russian",
         "\xD0\xA3\xD0\xB4\xD0\xB0\xD0\xBB\xD0\xB8\xD1\x82\xD1\x8C Kelmira"},  // "Удалить Kelmira"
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

// Lines with components that Windows trims to ".." are left alone and said
// to be. (Wine does not trim them, so nothing there would be deleted either
// way: the outcome's list of lines left alone is what shows the rule.)
TEST_F(UninstallRun, ReportsLinesWithTrimmedComponentsAsLeftAlone)
{
    std::vector<std::string> lines;
    for (const char* parent : {"...", ".. ", ". ."}) {
        lines.push_back(install + parent + "\\victim.txt");
        logLine(log(), "Files", lines.back());
        lines.push_back(install + "Docs\\" + parent + "\\..\\Kelmira.exe");
        logLine(log(), "Files", lines.back());
        lines.push_back(install + parent + "\\victim-dir");
        logLine(log(), "Dirs", lines.back());
    }
    Process process = startProgram(uninstaller(), "");
    ASSERT_NE(process.process, nullptr);
    HWND question = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(question, nullptr);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    for (int i = 0; i < 600 && IsWindow(question); ++i) {
        Sleep(50);
    }
    HWND outcome = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(outcome, nullptr) << "no outcome was shown";
    const std::string text = messageText(outcome);
    const size_t leftAlone = text.find("were left alone:");
    ASSERT_NE(leftAlone, std::string::npos) << text;
    for (const std::string& line : lines) {
        EXPECT_NE(text.find(line, leftAlone), std::string::npos) << line << " in " << text;
    }
    PostMessageA(outcome, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(finishProgram(process, 30000), 3);
    expectAllGone();
}

// regsvr32 runs only on the three filters that setup.exe registers, where
// it puts them; a DLL that a user planted and listed under "Filters" is never
// loaded (a loaded one leaves "<its path>.loaded").
TEST_F(UninstallRun, RunsRegsvr32OnlyOnTheFiltersThatSetupRegisters)
{
    for (const char* name : {"mlcom", "thsource"}) {
        const std::string path = install + "Filters\\" + name + ".ax";
        copyInto(stagedFile(std::string("Filters\\") + name + ".ax"), path);
        logLine(log(), "Files", path);
        logLine(log(), "Filters", path);
        ASSERT_EQ(runProgram(regsvr32(), "/s \"" + path + "\""), 0);
        ASSERT_TRUE(registered(name));
    }
    const std::string outside = folder.path() + "outside\\";
    makeFolder(outside.substr(0, outside.size() - 1));
    makeFolder(install + "Filters\\Sub");
    const std::string planted[] = {
        install + "Docs\\notes.ax",         install + "Filters\\other.ax", install + "mpgdec.ax",
        install + "Filters\\Sub\\mlcom.ax", install + "Docs\\thsource.ax", outside + "mpgdec.ax",
    };
    for (const std::string& path : planted) {
        copyInto(testFile("planted.ax"), path);
        logLine(log(), "Filters", path);
    }

    EXPECT_EQ(uninstallSilently(), 3);
    for (const std::string& path : planted) {
        EXPECT_FALSE(fileExists(path + ".loaded"))
            << path << " was loaded by " << readFile(path + ".loaded");
        EXPECT_TRUE(fileExists(path)) << path;
    }
    for (const char* name : {"mpgdec", "mlcom", "thsource"}) {
        EXPECT_FALSE(registered(name)) << name;
    }
}

// A link in the place of a filter leads regsvr32 nowhere: the DLL it points
// to is never loaded, and the link itself stays.
TEST_F(UninstallRun, LeavesALinkInThePlaceOfAFilterAlone)
{
    const std::string outside = folder.path() + "outside\\";
    makeFolder(outside.substr(0, outside.size() - 1));
    copyInto(testFile("planted.ax"), outside + "planted.ax");
    ASSERT_TRUE(DeleteFileA(filter().c_str()));
    makeSymlink(outside + "planted.ax", filter());

    EXPECT_EQ(uninstallSilently(), 3);
    // A DLL loaded through a link knows itself by the link's path.
    for (const std::string& trace : {outside + "planted.ax.loaded", filter() + ".loaded"}) {
        EXPECT_FALSE(fileExists(trace)) << "loaded by " << readFile(trace);
    }
    EXPECT_TRUE(fileExists(outside + "planted.ax"));
    EXPECT_TRUE(filterRegistered()) << "regsvr32 ran on the link";
    EXPECT_NE(GetFileAttributesA(filter().c_str()), INVALID_FILE_ATTRIBUTES) << "the link went";
}

// A product folder swapped for a link to another folder: nothing in that
// folder is deleted, neither a file that the log names nor the folder.
TEST_F(UninstallRun, AFolderSwappedForALinkLeadsNowhere)
{
    const std::string victim = folder.path() + "victim";
    makeFolder(victim);
    for (const char* name : {"x", "Readme.txt"}) {
        writeFile(victim + "\\" + name, "the victim's");
    }
    logLine(log(), "Files", install + "Docs\\x");
    ASSERT_TRUE(MoveFileA((install + "Docs").c_str(), (install + "Docs.real").c_str()));
    makeSymlink(victim, install + "Docs");

    EXPECT_EQ(uninstallSilently(), 3);
    for (const char* name : {"x", "Readme.txt"}) {
        EXPECT_EQ(readFile(victim + "\\" + name), "the victim's") << name;
    }
    EXPECT_TRUE(folderExists(victim));
    EXPECT_TRUE(fileExists(install + "Docs.real\\Readme.txt")) << "not logged there: it stays";
    EXPECT_FALSE(fileExists(install + "Kelmira.exe"));
    EXPECT_FALSE(filterRegistered());
}

// The same swap, back and forth, while the uninstaller works: a host process
// (as any other user's program could) flips "Docs" between the real folder
// and a link to a victim folder with files of the same names. Every run, the
// victim keeps every file.
TEST_F(UninstallRun, AFolderFlippingToALinkDuringTheRunLeadsNowhere)
{
    const int kFiles = 100;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string tag = std::to_string(run);
        const std::string product = folder.path() + "Race" + tag + "\\";
        const std::string victim = folder.path() + "victim" + tag + "\\";
        const std::string control = folder.path() + "control" + tag + "\\";
        makeFolder(product + "Docs");
        makeFolder(victim.substr(0, victim.size() - 1));
        makeFolder(control.substr(0, control.size() - 1));
        std::string text = "[Dirs]\r\ncount=2\r\n1=" + product + "\r\n2=" + product +
                           "Docs\r\n[Files]\r\ncount=" + std::to_string(kFiles + 1) +
                           "\r\n1=" + product + "Uninstall.exe\r\n";
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            writeFile(product + "Docs\\" + name, "the product's");
            writeFile(victim + name, "the victim's");
            text += std::to_string(i + 2) + "=" + product + "Docs\\" + name + "\r\n";
        }
        writeFile(product + "Uninstall.ini", text);
        copyInto(stagedFile("Uninstall.exe"), product + "Uninstall.exe");
        makeSymlink(victim.substr(0, victim.size() - 1), product + "Docs.link");

        const std::string ctl = unixPath(control.substr(0, control.size() - 1));
        ASSERT_TRUE(startHostCommand(
            "cd '" + unixPath(product.substr(0, product.size() - 1)) + "' && touch '" + ctl +
            "/started' && end=$(( $(date +%s) + 60 )); while [ ! -e '" + ctl +
            "/stop' ] && [ $(date +%s) -lt $end ]; do mv -T Docs Docs.real; mv -T Docs.link Docs;"
            " mv -T Docs Docs.link; mv -T Docs.real Docs; done 2>/dev/null; touch '" +
            ctl + "/stopped'"));
        const DWORD start = GetTickCount();
        while (!fileExists(control + "started") && GetTickCount() - start < 10000) {
            Sleep(10);
        }
        ASSERT_TRUE(fileExists(control + "started")) << "the flipping did not start";

        const long code = runProgram(product + "Uninstall.exe", "/S");
        writeFile(control + "stop", "");
        const DWORD stopping = GetTickCount();
        while (!fileExists(control + "stopped") && GetTickCount() - stopping < 20000) {
            Sleep(20);
        }
        ASSERT_TRUE(fileExists(control + "stopped")) << "the flipping did not stop";
        EXPECT_TRUE(code == 0 || code == 3) << code;
        int kept = 0;
        for (int i = 0; i < kFiles; ++i) {
            kept += readFile(victim + "f" + std::to_string(i) + ".txt") == "the victim's" ? 1 : 0;
        }
        EXPECT_EQ(kept, kFiles) << "files deleted outside the product folder";
        EXPECT_TRUE(waitUntilGone(product + "Uninstall.exe", 20000));
    }
}

// The shortcuts that setup.exe makes for the current user go; the all-users
// folders are not the uninstaller's, nor is a shortcut that setup never makes.
TEST_F(UninstallRun, RemovesOnlyTheCurrentUsersShortcutsThatSetupMakes)
{
    const std::string commonDesktop = shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Kelmira.lnk";
    const std::string commonPrograms = shellFolder(CSIDL_COMMON_PROGRAMS) + "\\Kelmira\\";
    ASSERT_FALSE(fileExists(commonDesktop)) << commonDesktop;
    ASSERT_FALSE(folderExists(commonPrograms)) << commonPrograms;
    struct Cleanup {
        std::string file, folder;
        ~Cleanup()
        {
            DeleteFileA(file.c_str());
            removeTree(folder);
        }
    } cleanup{commonDesktop, commonPrograms};
    makeFolder(commonPrograms.substr(0, commonPrograms.size() - 1));
    for (const std::string& path : {commonDesktop, commonPrograms + "Kelmira.lnk",
                                    programs + "GraphEdit.lnk", programs + "Other.lnk"}) {
        writeFile(path, "not a real shortcut");
        logLine(log(), "Files", path);
    }
    logLine(log(), "Dirs", commonPrograms);

    EXPECT_EQ(uninstallSilently(), 3);
    EXPECT_TRUE(fileExists(commonDesktop));
    EXPECT_TRUE(fileExists(commonPrograms + "Kelmira.lnk"));
    EXPECT_TRUE(fileExists(programs + "Other.lnk"));
    for (const std::string& gone : {desktopLink, programs + "Kelmira.lnk",
                                    programs + "Uninstall.lnk", programs + "GraphEdit.lnk"}) {
        EXPECT_FALSE(fileExists(gone)) << gone;
    }
}

// A log of thousands of lines, all but the installation's own outside the
// product's folders, is read and handled through to the end.
TEST_F(UninstallRun, HandlesALogOfThousandsOfLines)
{
    std::vector<std::string> extra;
    for (int i = 0; i < 4000; ++i) {
        extra.push_back("c:\\Elsewhere\\" + std::to_string(i % 2000) + "\\file.txt");
    }
    appendFileLines(extra);
    ASSERT_EQ(sectionValues("Files").size(), 4000u + 9u);
    EXPECT_EQ(uninstallSilently(), 3);
    expectAllGone();
}

// While the uninstaller runs, its file can be neither renamed nor written
// to, so nobody can put another program there for the self-removal helper
// to start; the program that tries is never run.
TEST_F(UninstallRun, ItsFileCannotBeReplacedWhileItRuns)
{
    const std::string original = readFile(uninstaller());
    const std::string renamed = install + "Uninstall.old";
    // What another user would do while a box of the uninstaller is up.
    auto tryToReplace = [&](const char* when) {
        SCOPED_TRACE(when);
        HANDLE writer = CreateFileA(uninstaller().c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "Uninstall.exe was opened for writing";
        if (writer != INVALID_HANDLE_VALUE) {
            CloseHandle(writer);
        }
        const BOOL moved = MoveFileA(uninstaller().c_str(), renamed.c_str());
        EXPECT_FALSE(moved) << "Uninstall.exe was renamed";
        if (moved) {
            copyInto(stagedFile("graphedt.exe"), uninstaller());
        }
    };

    Process process = startProgram(uninstaller(), "");
    ASSERT_NE(process.process, nullptr);
    HWND question = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(question, nullptr);
    tryToReplace("while the question is up");
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    for (int i = 0; i < 600 && IsWindow(question); ++i) {
        Sleep(50);
    }
    HWND outcome = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(outcome, nullptr);
    tryToReplace("while the outcome is shown");
    PostMessageA(outcome, WM_COMMAND, IDOK, 0);
    finishProgram(process, 30000);

    // The placeholder graphedt.exe says so in a box of its own when it runs.
    HWND planted = nullptr;
    for (int i = 0; i < 60 && planted == nullptr; ++i) {
        planted = FindWindowA(nullptr, "GraphEdit (sample product)");
        Sleep(50);
    }
    if (planted != nullptr) {
        PostMessageA(planted, WM_COMMAND, IDOK, 0);
    }
    EXPECT_EQ(planted, nullptr) << "the self-removal helper started the planted program";
    EXPECT_TRUE(waitUntilGone(uninstaller(), 20000));
    DeleteFileA(renamed.c_str());
    EXPECT_FALSE(original.empty());
}

// The helper is a byte-for-byte copy of the uninstaller. Holding Uninstall.exe
// open keeps the helper waiting to delete it, long enough to find its copy.
TEST_F(UninstallRun, TheHelperIsACopyOfTheUninstaller)
{
    const std::string original = readFile(uninstaller());
    ASSERT_FALSE(original.empty());
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    auto helperFolders = [&]() {
        std::vector<std::string> found;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA((std::string(temp) + "KelmiraUninstall-*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                found.push_back(std::string(temp) + data.cFileName + "\\");
            } while (FindNextFileA(search, &data));
            FindClose(search);
        }
        return found;
    };
    const std::vector<std::string> before = helperFolders();

    HANDLE held = CreateFileA(uninstaller().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(runProgram(uninstaller(), "/S"), 0);
    std::string copy;
    for (int i = 0; i < 60 && copy.empty(); ++i) {
        for (const std::string& candidate : helperFolders()) {
            if (std::find(before.begin(), before.end(), candidate) == before.end()) {
                copy = readFile(candidate + "Uninstall.exe");
            }
        }
        if (copy.empty()) {
            Sleep(50);
        }
    }
    CloseHandle(held);
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_TRUE(copy == original) << "the helper's copy differs from Uninstall.exe";
    EXPECT_TRUE(waitUntilGone(uninstaller(), 20000));
}

// From a drive root the uninstaller removes nothing, whatever its log names:
// everything on the drive would lie "inside" its folder.
TEST(UninstallFromADriveRoot, RemovesNothing)
{
    TempFolder folder;
    const std::string root = folder.path().substr(0, 3);
    const std::string uninstaller = root + "Uninstall.exe";
    const std::string log = root + "Uninstall.ini";
    const std::string probeDir = folder.path() + "probe";
    const std::string probe = probeDir + "\\x.txt";
    ASSERT_FALSE(fileExists(uninstaller)) << uninstaller;
    ASSERT_FALSE(fileExists(log)) << log;
    struct Cleanup {
        std::string uninstaller, log;
        ~Cleanup()
        {
            DeleteFileA(uninstaller.c_str());
            DeleteFileA(log.c_str());
        }
    } cleanup{uninstaller, log};
    copyInto(stagedFile("Uninstall.exe"), uninstaller);
    makeFolder(probeDir);
    writeFile(probe, "not the product's");
    writeFile(log, "[Dirs]\r\ncount=2\r\n1=" + root + "\r\n2=" + probeDir +
                       "\r\n[Files]\r\ncount=1\r\n1=" + probe + "\r\n");

    EXPECT_EQ(runProgram(uninstaller, "/S"), 2);
    Process process = startProgram(uninstaller, "");
    ASSERT_NE(process.process, nullptr);
    HWND box = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(box, nullptr) << "no message was shown";
    const std::string text = messageText(box);
    EXPECT_NE(text.find("root folder of a drive"), std::string::npos) << text;
    EXPECT_NE(text.find("Nothing was removed."), std::string::npos) << text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(finishProgram(process, 30000), 2);

    Sleep(500);  // no helper may be on its way either
    EXPECT_TRUE(fileExists(probe));
    EXPECT_TRUE(folderExists(probeDir));
    EXPECT_TRUE(fileExists(uninstaller));
    EXPECT_TRUE(fileExists(log));
}

}  // namespace

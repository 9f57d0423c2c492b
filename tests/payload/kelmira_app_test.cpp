// Kelmira.exe reads Kelmira.ini from its own folder, loads the device module
// it names, and leaves what it found in Kelmira.trace.txt beside itself.
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace payload_test;

// A product folder with Kelmira.exe and the modules, and an optional ini.
class KelmiraApp : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each gets its own folder with its own copy
    // of the program. As the program looks for its files beside itself, running the copy keeps the
    // ini and the trace out of the staged folder.
    void SetUp() override
    {
        makeFolder(folder.path() + "Modules");
        copyInto(stagedFile("Kelmira.exe"), exe());
        // Torvane.Device is left out on purpose: the "<missing>" case names it and relies on its
        // absence.
        for (const char* module :
             {"Quillet.Device", "Brenlo.Device", "Wendra.Module", "Dunmere.Module"}) {
            copyInto(stagedFile(std::string("Modules\\") + module),
                     folder.path() + "Modules\\" + module);
        }
    }

    std::string exe() const { return folder.path() + "Kelmira.exe"; }
    std::string trace() const { return readFile(folder.path() + "Kelmira.trace.txt"); }

    // The trace's lines from "IniFound" on (the first lines name paths).
    std::string settingsPart() const
    {
        // Without the marker the result is empty, so a comparison fails with a readable message;
        // substr given npos would throw instead.
        const std::string text = trace();
        const size_t at = text.find("IniFound=");
        return at == std::string::npos ? std::string() : text.substr(at);
    }

    // The path ends in a backslash, which is why file names are appended to it directly.
    TempFolder folder;
};

// The expected text is compared whole, up to the end of the trace, so an extra or reordered line
// fails the case.
struct TraceCase {
    const char* name;
    const char* ini;       // nullptr: no Kelmira.ini at all
    const char* expected;  // the trace from "IniFound" on
};

TEST_F(KelmiraApp, TracesWhatItReads)
{
    const TraceCase cases[] = {
        {"installed defaults, card row 2",
         "[Options]\r\nLanguage=English\r\n[Modules]\r\nCurDeviceFile=Quillet.Device\r\n"
         "CurDeviceID=0\r\nStartDevice=1\r\n[SoftwareRender]\r\nBufferSize=2000\r\nInMemory=0\r\n"
         "FileName=c:\\Kelmira\\timeshift.dat\r\n[DisabledModules]\r\nDunmere.Module=1\r\n",
         "IniFound=1\r\nLanguage=English\r\nCurDeviceFile=Quillet.Device\r\nCurDeviceID=0\r\n"
         "StartDevice=1\r\nBufferSize=2000\r\nInMemory=0\r\nFileName=c:\\Kelmira\\timeshift.dat\r\n"
         "DeviceModule=Quillet\r\nModule=Dunmere.Module disabled\r\nModule=Wendra.Module "
         "enabled\r\n"},
        {"Russian, card row 1, timeshift in memory",
         "[Options]\r\nLanguage=Russian\r\n[Modules]\r\nCurDeviceFile=Brenlo.Device\r\n"
         "CurDeviceID=16\r\nStartDevice=1\r\n[SoftwareRender]\r\nBufferSize=-5\r\nInMemory=1\r\n"
         "FileName=d:\\tv buffer\\ts.dat\r\n",
         "IniFound=1\r\nLanguage=Russian\r\nCurDeviceFile=Brenlo.Device\r\nCurDeviceID=16\r\n"
         "StartDevice=1\r\nBufferSize=-5\r\nInMemory=1\r\nFileName=d:\\tv buffer\\ts.dat\r\n"
         "DeviceModule=Brenlo\r\nModule=Dunmere.Module enabled\r\nModule=Wendra.Module "
         "enabled\r\n"},
        {"no device started (card row 5)",
         "[Modules]\r\nCurDeviceFile=\r\nCurDeviceID=0\r\nStartDevice=0\r\n",
         "IniFound=1\r\nLanguage=English\r\nCurDeviceFile=\r\nCurDeviceID=0\r\nStartDevice=0\r\n"
         "BufferSize=2000\r\nInMemory=0\r\nFileName=c:\\timeshift.dat\r\nDeviceModule=<none>\r\n"
         "Module=Dunmere.Module enabled\r\nModule=Wendra.Module enabled\r\n"},
        {"device module not installed",
         "[Modules]\r\nCurDeviceFile=Torvane.Device\r\nStartDevice=1\r\n",
         "IniFound=1\r\nLanguage=English\r\nCurDeviceFile=Torvane.Device\r\nCurDeviceID=0\r\n"
         "StartDevice=1\r\nBufferSize=2000\r\nInMemory=0\r\nFileName=c:\\timeshift.dat\r\n"
         "DeviceModule=<missing>\r\nModule=Dunmere.Module enabled\r\nModule=Wendra.Module "
         "enabled\r\n"},
        {"device file that is not a bare name",
         "[Modules]\r\nCurDeviceFile=..\\Kelmira.exe\r\nStartDevice=1\r\n",
         "IniFound=1\r\nLanguage=English\r\nCurDeviceFile=..\\Kelmira.exe\r\nCurDeviceID=0\r\n"
         "StartDevice=1\r\nBufferSize=2000\r\nInMemory=0\r\nFileName=c:\\timeshift.dat\r\n"
         "DeviceModule=<rejected>\r\nModule=Dunmere.Module enabled\r\nModule=Wendra.Module "
         "enabled\r\n"},
        {"no Kelmira.ini", nullptr,
         "IniFound=0\r\nLanguage=English\r\nCurDeviceFile=\r\nCurDeviceID=0\r\nStartDevice=0\r\n"
         "BufferSize=2000\r\nInMemory=0\r\nFileName=c:\\timeshift.dat\r\nDeviceModule=<none>\r\n"
         "Module=Dunmere.Module enabled\r\nModule=Wendra.Module enabled\r\n"},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. An ini left from the round before would spoil the case that
        // has none, and an old trace could stand in for one the program failed to write. In the
        // first round there is nothing to delete, and the failure is ignored.
        DeleteFileA((folder.path() + "Kelmira.ini").c_str());
        DeleteFileA((folder.path() + "Kelmira.trace.txt").c_str());
        if (c.ini != nullptr) {
            writeFile(folder.path() + "Kelmira.ini", c.ini);
        }
        // With /quit the program ends by itself, so the trace is read only after it has exited.
        ASSERT_EQ(runProgram(exe(), "/quit"), 0);
        EXPECT_EQ(settingsPart(), c.expected);
    }
}

TEST_F(KelmiraApp, TraceNamesProgramFolderAndWorkingDirectory)
{
    // The working directory is deliberately not the program's folder: the ini path and the trace
    // must follow the program's location, not the directory it was started in.
    Process process = startProgram(exe(), "/quit", folder.path() + "Modules");
    ASSERT_EQ(finishProgram(process, 60000), 0);
    const std::string text = trace();
    std::string workingDirectory = folder.path() + "Modules";
    // Each searched text includes the line end, so a longer value that merely begins with the
    // expected one does not match.
    EXPECT_NE(text.find("Program=" + exe() + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("WorkingDirectory=" + workingDirectory + "\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Arguments=/quit\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("IniFile=" + folder.path() + "Kelmira.ini\r\n"), std::string::npos) << text;
}

TEST_F(KelmiraApp, ShowsItsWindowAfterTheTraceAndClosesOnRequest)
{
    writeFile(folder.path() + "Kelmira.ini",
              "[Options]\r\nLanguage=English\r\n[Modules]\r\nCurDeviceFile=Quillet.Device\r\n"
              "StartDevice=1\r\n");
    // Started without /quit, the program stays open until its window is closed.
    Process process = startProgram(exe(), "");
    ASSERT_NE(process.process, nullptr);
    HWND window = waitForWindow(process, "KelmiraSampleWindow", 30000);
    ASSERT_NE(window, nullptr);
    // The trace is complete before the window exists.
    EXPECT_NE(trace().find("DeviceModule=Quillet\r\n"), std::string::npos);
    char text[4096] = {};
    DWORD_PTR copied = 0;
    // WM_GETTEXT is sent because GetWindowText cannot read a control in another process. The time
    // limit keeps a hung program from blocking the test; the buffer then stays empty and the check
    // below fails.
    SendMessageTimeoutA(GetDlgItem(window, 100), WM_GETTEXT, sizeof text,
                        reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    EXPECT_NE(std::string(text).find("CurDeviceFile=Quillet.Device"), std::string::npos) << text;
    // Posting returns at once, so the wait for the program to close is left to finishProgram and
    // its limit of 30 seconds.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(finishProgram(process, 30000), 0);
}

}  // namespace

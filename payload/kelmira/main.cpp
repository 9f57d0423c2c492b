// Kelmira.exe of the sample product: stands in for the DVB application so
// that an installation can be seen to work. At its start it reads
// "Kelmira.ini" from its own folder, loads the device module named there,
// lists the optional modules it finds, writes all of it to
// "Kelmira.trace.txt" beside itself (trace.h) and then shows the same text in
// a window (window.h).
//
// Command line: "/quit" writes the trace and ends without a window, for tests
// and for machines without a display; it exits with 0, or 2 when the trace
// could not be written. Without it, the window follows the trace; when no
// window can be made (no display) it exits with 1, the trace already written.
#include "../common/dll_search.h"
#include "../common/text.h"
#include "modules.h"
#include "report.h"
#include "trace.h"
#include "window.h"

#include <windows.h>

#include <string>

namespace {

std::string programPath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string currentDirectory()
{
    char path[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, path);
    return path;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    restrictDllSearch();

    StartReport report;
    report.program = programPath();
    report.workingDirectory = currentDirectory();
    report.arguments = trimmed(commandLine);
    const std::string appDir = folderOf(report.program);
    report.iniPath = appDir + "Kelmira.ini";
    report.settings = readSettings(report.iniPath);
    report.deviceModule =
        loadDeviceModule(appDir, report.settings.deviceFile, report.settings.startDevice == "1");
    report.optionalModules = findOptionalModules(appDir, report.iniPath);

    const std::string text = formatReport(report);
    const bool traced = writeTrace(appDir, text);

    if (lstrcmpiA(report.arguments.c_str(), "/quit") == 0) {
        return traced ? 0 : 2;
    }
    return runSettingsWindow(instance, text);
}

#include "filters.h"

#include <windows.h>

bool unregisterFilter(const std::string& filterPath)
{
    char systemDir[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(systemDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // The program is named by its full path and started in the system
    // directory, so neither the search path nor the current directory can
    // put another regsvr32 (or a DLL of its) in its place.
    const std::string program = std::string(systemDir) + "\\regsvr32.exe";
    std::string commandLine = "\"" + program + "\" /u /s \"" + filterPath + "\"";

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, systemDir, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    DWORD exitCode = 1;
    const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (ended) {
        GetExitCodeProcess(process.hProcess, &exitCode);
    }
    CloseHandle(process.hProcess);
    return ended && exitCode == 0;
}

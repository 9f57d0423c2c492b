#include <windows.h>

#include "install/bounded_path.h"
#include "install/filter_command.h"
#include "install/shell_integration.h"
#include "install/uninstall_log.h"
#include "wizard/setup_state.h"

bool registerFilter(const char* fileName)
{
    char filterPath[installpath::kPathSize];
    if (!installpath::compose(filterPath, sizeof filterPath, setupState.installDir, "Filters\\",
                              fileName))
        return false;  // no such file can exist; nothing is handed to regsvr32
    uninstallLog.append(filterPath, "Filters");

    char systemDirectory[installpath::kPathSize];
    const UINT length = GetSystemDirectoryA(systemDirectory, sizeof systemDirectory);
    if (length == 0 || length >= sizeof systemDirectory)
        return false;
    char program[installpath::kPathSize];
    char command[filtercommand::kCommandSize];
    if (!filtercommand::composeRegistration(program, sizeof program, command, systemDirectory,
                                            filterPath))
        return false;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    // The program is given by name as well as on the command line, so that
    // the system never searches for it. It starts in the system directory,
    // not in setup's current one (the download folder, where anybody may
    // have put a DLL that regsvr32 or the filter would load); the filter's
    // path is absolute, so the directory changes nothing else.
    if (!CreateProcessA(program, command, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        systemDirectory, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 2000);  // a slow one runs on by itself
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

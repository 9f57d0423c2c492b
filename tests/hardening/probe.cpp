// probe.exe: starts a program the way a person would start it from its
// folder, and ends it again, for the DLL-planting tests.
//
//   probe.exe --close-window SECONDS PROGRAM [ARGS...]
//       waits until PROGRAM shows a visible top-level window, lets it settle
//       for a moment (its page drawn, the theme loaded), posts WM_CLOSE to
//       that window and waits for the program to end
//   probe.exe --wait-exit SECONDS PROGRAM [ARGS...]
//       waits for PROGRAM to end by itself
//
// PROGRAM starts in its own folder as its current directory. The probe
// returns PROGRAM's exit code; 100 and above are its own failures: 100 bad
// command line, 101 the program did not start, 102 no window came up,
// 103 the program did not end in time (it is then terminated).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findProcessWindow(HWND window, LPARAM parameter)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Quotes an argument only where it needs it: programs that read their own
// command line (Uninstall.exe's "/S") see it as typed.
std::wstring quoted(const wchar_t* argument)
{
    if (*argument != L'\0' && std::wcspbrk(argument, L" \t\"") == nullptr) {
        return argument;
    }
    return std::wstring(L"\"") + argument + L"\"";
}

int endOf(HANDLE process, DWORD milliseconds)
{
    if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "probe: the program did not end in time; terminating it\n");
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        return 103;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    std::printf("probe: the program ended with exit code %lu\n", code);
    return static_cast<int>(code);
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 4) {
        std::fprintf(stderr,
                     "usage: probe.exe --close-window|--wait-exit SECONDS PROGRAM [ARGS...]\n");
        return 100;
    }
    const bool closeWindow = std::wcscmp(arguments[1], L"--close-window") == 0;
    if (!closeWindow && std::wcscmp(arguments[1], L"--wait-exit") != 0) {
        std::fprintf(stderr, "probe: unknown mode %ls\n", arguments[1]);
        return 100;
    }
    const DWORD limit = static_cast<DWORD>(_wtoi(arguments[2])) * 1000;
    const wchar_t* program = arguments[3];
    std::wstring commandLine = std::wstring(L"\"") + program + L"\"";
    for (int i = 4; i < count; ++i) {
        commandLine += L" " + quoted(arguments[i]);
    }
    std::wstring folder = program;
    folder.erase(folder.find_last_of(L"\\/") == std::wstring::npos ? 0
                                                                   : folder.find_last_of(L"\\/"));
    if (folder.empty()) {
        std::fprintf(stderr, "probe: give PROGRAM with its folder\n");
        return 100;
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        std::fprintf(stderr, "probe: cannot start %ls (error %lu)\n", program, GetLastError());
        return 101;
    }
    CloseHandle(process.hThread);

    if (!closeWindow) {
        const int code = endOf(process.hProcess, limit);
        CloseHandle(process.hProcess);
        return code;
    }

    WindowSearch search = {process.dwProcessId, nullptr};
    const DWORD started = GetTickCount();
    while (search.found == nullptr) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            std::fprintf(stderr,
                         "probe: the program ended (exit code %lu) before it showed a window\n",
                         code);
            CloseHandle(process.hProcess);
            return 102;
        }
        EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr && GetTickCount() - started > limit) {
            std::fprintf(stderr, "probe: no window came up in time\n");
            TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            return 102;
        }
    }
    wchar_t title[256] = {};
    GetWindowTextW(search.found, title, 256);
    std::printf("probe: window \"%ls\" is up after %lu ms\n", title, GetTickCount() - started);
    Sleep(2000);
    PostMessageW(search.found, WM_CLOSE, 0, 0);
    const int code = endOf(process.hProcess, 15000);
    CloseHandle(process.hProcess);
    return code;
}

// A DLL that leaves a trace when some process loads it: the hardening tests
// copy it beside a program under the names of DLLs that the program, or the
// system DLLs it uses, look for. On DLL_PROCESS_ATTACH it writes
// "planted-<its own file name>.trace" into the folder it was loaded from,
// naming the program that loaded it, and then lets the load go on.
#include <windows.h>

namespace {

void leaveTrace(HINSTANCE self)
{
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    wchar_t* name = own;
    for (wchar_t* p = own; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') {
            name = p + 1;
        }
    }
    wchar_t dllName[MAX_PATH];
    lstrcpynW(dllName, name, MAX_PATH);
    *name = L'\0';  // own now holds the folder, with its backslash

    wchar_t trace[MAX_PATH * 2];
    if (lstrlenW(own) + lstrlenW(dllName) + 16 >= MAX_PATH * 2) {
        return;
    }
    lstrcpyW(trace, own);
    lstrcatW(trace, L"planted-");
    lstrcatW(trace, dllName);
    lstrcatW(trace, L".trace");

    char loader[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, loader, MAX_PATH);
    HANDLE file = CreateFileW(trace, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, "loaded by ", 10, &written, nullptr);
    WriteFile(file, loader, static_cast<DWORD>(lstrlenA(loader)), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        leaveTrace(self);
    }
    return TRUE;
}

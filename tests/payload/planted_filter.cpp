// A DLL planted where the uninstaller might run regsvr32 on it: whatever
// loads it leaves "<its own path>.loaded" beside it, naming the program, as
// it is loaded, before anything could call it. The tests assert that no such
// trace appears.
#include <windows.h>

namespace {

void leaveTrace(HINSTANCE self)
{
    char own[MAX_PATH + 8] = {};
    const DWORD length = GetModuleFileNameA(self, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    lstrcatA(own, ".loaded");
    char loader[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, loader, MAX_PATH);
    HANDLE file = CreateFileA(own, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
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

// A filter DLL that tells the end-to-end scenarios who loaded it and from
// which current directory: one line per event appended to "<its own
// path>.trace", beside itself, so that wherever a scenario puts it
// (Filters\mpgdec.ax in a setup variant's archive, a planted
// Docs\notes.ax) the trace is found next to it.
//
//   load <current directory>|<program that loaded it>
//   register <current directory>
//   unregister <current directory>
//
// Registering and unregistering succeed and change nothing else, so the
// run that asked for them goes on as with a real filter.
#include <windows.h>

namespace {

HINSTANCE thisModule = nullptr;

void appendTrace(const char* event, bool withProgram)
{
    char trace[MAX_PATH + 8] = {};
    const DWORD length = GetModuleFileNameA(thisModule, trace, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    lstrcatA(trace, ".trace");

    char line[3 * MAX_PATH + 32] = {};
    lstrcpyA(line, event);
    lstrcatA(line, " ");
    char directory[MAX_PATH] = {};
    const DWORD used = GetCurrentDirectoryA(MAX_PATH, directory);
    lstrcatA(line, used > 0 && used < MAX_PATH ? directory : "?");
    if (withProgram) {
        char program[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, program, MAX_PATH);
        lstrcatA(line, "|");
        lstrcatA(line, program);
    }
    lstrcatA(line, "\r\n");

    const HANDLE file = CreateFileA(trace, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
        DisableThreadLibraryCalls(instance);
        appendTrace("load", true);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllRegisterServer()
{
    appendTrace("register", false);
    return S_OK;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    appendTrace("unregister", false);
    return S_OK;
}

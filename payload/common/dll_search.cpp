#include "dll_search.h"

#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The installer has the same function in src/wizard/dll_search.cpp; the
// product is built from its own sources, so it keeps its own copy.
void restrictDllSearch()
{
    // SetDefaultDllDirectories exists from Windows 7 with KB2533623 on; older
    // systems lack it, so it is looked up instead of imported. kernel32 is
    // always loaded, so GetModuleHandle finds it without a search.
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SetDefaultDllDirectoriesFn setDefault = nullptr;
    if (kernel != nullptr) {
        setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    }
    if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return;
    }
    // Where that is missing, at least drop the current directory from the
    // search order (SetDllDirectory exists from XP SP1 on).
    SetDllDirectoryW(L"");
}

#include "dll_search.h"

#include <string>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

bool searchRestricted = false;

}  // namespace

bool restrictDllSearch()
{
    // Looked up rather than imported: systems without KB2533623 lack it, and
    // an import of it would keep setup.exe from starting there at all.
    // kernel32 is mapped into every process, so GetModuleHandle finds it
    // without searching.
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    SetDefaultDllDirectoriesFn setDefault = nullptr;
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    }
    searchRestricted = setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
    if (!searchRestricted) {
        // The program's own folder stays in the search; loadSystemDll() names
        // the system directory in full for that reason.
        SetDllDirectoryW(L"");
    }
    return searchRestricted;
}

HMODULE loadSystemDll(const wchar_t* name)
{
    if (searchRestricted) {
        return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    // LOAD_LIBRARY_SEARCH_SYSTEM32 came with SetDefaultDllDirectories; without
    // it, the full path is the only way to keep the program's folder out.
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    const std::wstring path = std::wstring(directory, length) + L"\\" + name;
    return LoadLibraryW(path.c_str());
}

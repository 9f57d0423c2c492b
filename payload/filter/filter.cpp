// A sample DirectShow filter of the product ("Filters\*.ax"). It has no media
// code: it only does what regsvr32 asks of a filter, recording its
// registration as the value KELMIRA_FILTER_NAME (holding the DLL's full path)
// under HKEY_LOCAL_MACHINE\SOFTWARE\Kelmira\Filters, and removing it again.
// One source, built once per filter with its own KELMIRA_FILTER_NAME.
#include <windows.h>

#ifndef KELMIRA_FILTER_NAME
#error "KELMIRA_FILTER_NAME must name the filter"
#endif

namespace {

HINSTANCE thisModule = nullptr;

const char kKelmiraKey[] = "SOFTWARE\\Kelmira";
const char kFiltersKey[] = "SOFTWARE\\Kelmira\\Filters";

// Deletes a key that has no values and no subkeys left; leaves it otherwise.
void deleteKeyIfEmpty(const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                   &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllRegisterServer()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(thisModule, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return E_FAIL;
    }
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFiltersKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return E_ACCESSDENIED;
    }
    const LONG status = RegSetValueExA(key, KELMIRA_FILTER_NAME, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(path), length + 1);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    HKEY key;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFiltersKey, 0, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        return S_OK;  // never registered: nothing to undo
    }
    if (status != ERROR_SUCCESS) {
        return E_ACCESSDENIED;
    }
    status = RegDeleteValueA(key, KELMIRA_FILTER_NAME);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return E_FAIL;
    }
    // The last filter to go takes the product's keys with it.
    deleteKeyIfEmpty(kFiltersKey);
    deleteKeyIfEmpty(kKelmiraKey);
    return S_OK;
}

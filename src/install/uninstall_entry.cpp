/*
 * Records the product in the machine-wide list of installed programs: it opens the uninstall key,
 * creates the product's subkey beneath it and stores two text values there, dropping failures
 * silently.
 */
#include <windows.h>

#include <string>

#include "install/shell_integration.h"

namespace {

void setText(HKEY key, const char* name, const std::string& value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));  // the terminator counts
}

}  // namespace

// Neither pointer may be null, since both are read as C strings.
void writeUninstallEntry(const char* displayName, const char* uninstallerPath)
{
    HKEY uninstallList = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", 0,
                      KEY_ALL_ACCESS, &uninstallList) != ERROR_SUCCESS)
        return;  // no administrator rights: no entry, and nothing to say
    HKEY product = nullptr;
    // An existing subkey is opened, not refused, so a repeated installation overwrites its two
    // values.
    if (RegCreateKeyExA(uninstallList, "Kelmira", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &product, nullptr) == ERROR_SUCCESS) {
        setText(product, "DisplayName", displayName);
        // Quoted: the installation directory may hold blanks.
        setText(product, "UninstallString", std::string("\"") + uninstallerPath + "\"");
        RegFlushKey(product);
        RegCloseKey(product);
    }
    RegCloseKey(uninstallList);
}

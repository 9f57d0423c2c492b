/*
 * Deletes the product's uninstall key from the registry, but only after its stored command proves
 * to be the path of this uninstaller. A second installation elsewhere thus keeps its entry.
 */
#include "registry_entry.h"

#include "file_ops.h"
#include "path_rules.h"

#include <windows.h>

namespace {

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kSubkey[] = "Kelmira";

std::string unquoted(std::string text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

}  // namespace

EntryOutcome removeUninstallEntry(const std::string& uninstallerPath)
{
    HKEY parent;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WRITE, &parent) !=
        ERROR_SUCCESS) {
        return EntryOutcome::absent;
    }
    HKEY entry;
    LONG status = RegOpenKeyExA(parent, kSubkey, 0, KEY_QUERY_VALUE, &entry);
    if (status != ERROR_SUCCESS) {
        RegCloseKey(parent);
        return status == ERROR_FILE_NOT_FOUND ? EntryOutcome::absent : EntryOutcome::failed;
    }
    char value[MAX_PATH + 3] = {};
    // Registry strings may lack a terminating null. Holding back one byte of the zeroed buffer
    // guarantees one.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    status = RegQueryValueExA(entry, "UninstallString", nullptr, &type,
                              reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(entry);
    // The type test runs before value is read as text. The stored path goes through longForm
    // because the caller's own path already has.
    const bool ours = status == ERROR_SUCCESS && type == REG_SZ &&
                      path_rules::samePath(longForm(unquoted(value)), uninstallerPath);
    if (!ours) {
        RegCloseKey(parent);
        return EntryOutcome::otherInstallation;
    }
    status = RegDeleteKeyA(parent, kSubkey);
    RegFlushKey(parent);
    RegCloseKey(parent);
    return status == ERROR_SUCCESS ? EntryOutcome::removed : EntryOutcome::failed;
}

// The product's entry in the list of installed programs:
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Kelmira,
// whose "UninstallString" is the quoted path of Uninstall.exe.
#pragma once

#include <string>

enum class EntryOutcome {
    removed,
    absent,
    otherInstallation,  // its UninstallString names another uninstaller: kept
    failed,             // it could not be deleted (no right to, for example)
};

// Deletes the entry when its UninstallString names uninstallerPath (quotes
// and the case of A to Z aside).
EntryOutcome removeUninstallEntry(const std::string& uninstallerPath);

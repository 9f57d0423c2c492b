#pragma once
// Ties the installed product into Windows: shortcuts, the entry in the list
// of installed programs, and filter registration through regsvr32. Every
// shortcut, shortcut folder and filter is logged in the uninstall log. No
// failure here is reported to the user; the run ignores every result.

#include <windows.h>

enum class ShortcutPlace {
    ProgramsMenu = 2,  // CSIDL_PROGRAMS, shortcuts go to its subfolder "Kelmira"
    Desktop = 16,      // CSIDL_DESKTOPDIRECTORY
};

// Places installDir's `targetFile` as `linkFile` in `place` and logs it.
// `arguments` may be null (none).
void makeShortcut(const char* targetFile, const char* linkFile, ShortcutPlace place,
                  const char* arguments);

// Creates and saves one shell link; returns the COM result (negative on
// failure, and then no file is written).
HRESULT createShellLink(const char* targetPath, const char* linkPath, const char* description,
                        const char* arguments);

// The file-system path of `place`, without a trailing backslash, into a
// buffer of 260 characters. False (path empty) when the shell cannot resolve it.
bool specialFolderPath(ShortcutPlace place, char* path);

// Writes "DisplayName" and "UninstallString" of the subkey "Kelmira" of the
// uninstall list under HKEY_LOCAL_MACHINE.
void writeUninstallEntry(const char* displayName, const char* uninstallerPath);

// Logs installDir + "Filters\" + fileName under "Filters" and runs regsvr32 /s
// on it, started in the system directory, waiting at most 2 seconds. True
// when regsvr32 could be started.
bool registerFilter(const char* fileName);

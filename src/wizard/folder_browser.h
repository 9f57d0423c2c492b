#pragma once
// The folder browser behind the "..." button of page 2.

#include <windows.h>

// Shared by the browser and its callback while the browser is open: first the
// folder to select, then the destination the current selection would give.
extern char browsePath[260];

// Opens the browser on the computer's drives. When the user confirms a folder,
// `path` (260 characters) becomes that folder plus "Kelmira\" and the result is
// true; on cancel `path` is left as it was.
bool browseForInstallDir(char* path);

int CALLBACK browseCallback(HWND browser, UINT event, LPARAM value, LPARAM data);

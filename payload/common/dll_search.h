// Narrows where the process looks for DLLs that it loads by name, so that a
// DLL planted beside the program or in the current directory is never picked
// up. Call it first thing in WinMain.
#pragma once

void restrictDllSearch();

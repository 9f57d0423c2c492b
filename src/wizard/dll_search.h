// Where setup.exe looks for DLLs. The installer is started from the download
// folder, where anything may lie beside it; a DLL of a well-known name planted
// there must never be loaded.
//
// Two rules keep it out:
// - setup.exe imports only DLLs that the system maps from its own directory
//   before our code runs (see the allowed list in
//   cmake/CheckRuntimeImports.cmake, which a test holds us to);
// - restrictDllSearch(), first thing in WinMain, narrows every later load by
//   name, ours and those that system DLLs make on our behalf, to the system
//   directory; any other DLL that we need is loaded with loadSystemDll().
//
// The sample product's programs (payload/common/dll_search.cpp) do the same
// with their own copy of restrictDllSearch(): the product is built from its own
// sources and shares nothing with the installer.
#pragma once

#include <windows.h>

// Restricts the DLL search to the system directory where the system can
// (SetDefaultDllDirectories, Windows 7 with KB2533623 and later); elsewhere it
// at least drops the current directory from the search (SetDllDirectory).
// Returns true when the search is restricted to the system directory.
bool restrictDllSearch();

// Loads the system DLL `name` (a bare file name such as L"comctl32.dll") from
// the system directory only: nullptr when it is not there. A side-by-side
// assembly that the manifest asks for (common controls version 6) still
// takes the place of the plain comctl32.dll.
HMODULE loadSystemDll(const wchar_t* name);

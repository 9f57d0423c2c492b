#pragma once
// The four optional modules: display name in the chosen language, file name
// matched against the end of archive entry names, and whether to install it.
// isExcluded and fill are portable (native tests reach them); showInList and
// readFromList work on the page's list view and live in the Win32 part.

#include <cstddef>

constexpr std::size_t kModuleTextSize = 200;

struct ModuleEntry {
    char displayName[kModuleTextSize] = {};  // English ASCII or Russian in code page 1251
    char fileName[kModuleTextSize] = {};
    bool enabled = false;

    virtual ~ModuleEntry() = default;
    void assign(const char* displayText, const char* file, bool enable);
};

struct ModuleTable {
    ModuleEntry rows[4];

    void fill(bool russian);
    bool isExcluded(const char* entryPath) const;
#ifdef _WIN32
    void showInList(void* listView) const;  // HWND of check list 1014
    void readFromList(void* listView);
#endif
};

extern ModuleTable moduleTable;

// True when the archive entry is to be installed.
bool shouldInstallEntry(const char* entryPath);

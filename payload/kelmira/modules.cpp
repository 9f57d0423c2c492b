/*
 * Loads the device DLL just long enough to ask it for its name, and lists the optional modules by
 * a directory search without loading them. Both work in the Modules folder below appDir and report
 * a failure through the result: a bracketed word or an empty list.
 */
#include "modules.h"

#include "settings.h"

#include <windows.h>

#include <algorithm>

namespace {

// Refusing separators and the colon keeps the joined path directly inside Modules: "x.dll" passes,
// "..\x.dll" and "c:x.dll" do not.
bool isBareFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

std::string loadDeviceModule(const std::string& appDir, const std::string& deviceFile,
                             bool startDevice)
{
    if (!startDevice || deviceFile.empty()) {
        return "<none>";
    }
    if (!isBareFileName(deviceFile)) {
        return "<rejected>";
    }
    const std::string path = appDir + "Modules\\" + deviceFile;
    // A full path with the altered search order: the module's own imports are
    // looked for beside it, never in the current directory.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        return "<missing>";
    }
    typedef const char*(__cdecl * ModuleNameFn)();
    ModuleNameFn moduleName = reinterpret_cast<ModuleNameFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "KelmiraModuleName")));
    // The characters are copied into a string before FreeLibrary, because the returned pointer may
    // lie in memory that goes away with the module.
    std::string name = moduleName != nullptr ? moduleName() : "<broken>";
    FreeLibrary(module);
    return name;
}

std::vector<OptionalModule> findOptionalModules(const std::string& appDir,
                                                const std::string& iniPath)
{
    std::vector<OptionalModule> modules;
    const std::string pattern = appDir + "Modules\\*.Module";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    // A missing folder and a folder without a match both end here.
    if (search == INVALID_HANDLE_VALUE) {
        return modules;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            modules.push_back({found.cFileName, isModuleDisabled(iniPath, found.cFileName)});
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(modules.begin(), modules.end(), [](const OptionalModule& a, const OptionalModule& b) {
        return lstrcmpiA(a.fileName.c_str(), b.fileName.c_str()) < 0;
    });
    return modules;
}

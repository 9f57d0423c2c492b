// The application's modules: the device module named by CurDeviceFile and the
// optional ".Module" files in the "Modules" folder. Each is a DLL that exports
// KelmiraModuleName(), which returns the module's name.
#pragma once

#include <string>
#include <vector>

// Loads "Modules\<deviceFile>" below appDir (which ends in a backslash) and
// returns the name it reports, or one of these words in angle brackets:
// <none> (no device to start), <rejected> (not a bare file name), <missing>
// (the file cannot be loaded), <broken> (it has no KelmiraModuleName).
std::string loadDeviceModule(const std::string& appDir, const std::string& deviceFile,
                             bool startDevice);

struct OptionalModule {
    std::string fileName;  // as found on disk, e.g. "Wendra.Module"
    bool disabled;         // [DisabledModules] of Kelmira.ini says "1"
};

// The "*.Module" files in "Modules" below appDir, sorted by file name
// (ignoring case).
std::vector<OptionalModule> findOptionalModules(const std::string& appDir,
                                                const std::string& iniPath);

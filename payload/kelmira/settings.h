// The settings that Kelmira.exe reads from "Kelmira.ini" in its own folder,
// the file that setup.exe writes at the end of an installation.
#pragma once

#include <string>

struct AppSettings {
    bool iniFound = false;
    // [Options]
    std::string language;  // Language
    // [Modules]
    std::string deviceFile;   // CurDeviceFile, a bare file name in "Modules"
    std::string deviceId;     // CurDeviceID
    std::string startDevice;  // StartDevice, "1" or "0"
    // [SoftwareRender]
    std::string bufferSize;     // BufferSize in MB
    std::string inMemory;       // InMemory, "1" or "0"
    std::string timeshiftFile;  // FileName
};

// Reads the keys above as text, exactly as they stand in the file. A missing
// key reads as the value that setup.exe writes for a fresh installation.
AppSettings readSettings(const std::string& iniPath);

// True when [DisabledModules] of the file holds "1" for the module file name.
bool isModuleDisabled(const std::string& iniPath, const std::string& moduleFile);

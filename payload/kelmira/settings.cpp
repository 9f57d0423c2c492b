/*
 * Reads the ini file through the Windows profile API, one lookup per key, with a default for each
 * key that is absent. A missing file is no error: iniFound turns false and the defaults fill the
 * rest.
 */
#include "settings.h"

#include <windows.h>

namespace {

std::string readKey(const std::string& iniPath, const char* section, const char* key,
                    const char* fallback)
{
    // A longer value is cut to MAX_PATH - 1 characters, still ending in a null.
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA(section, key, fallback, value, sizeof value, iniPath.c_str());
    return value;
}

}  // namespace

AppSettings readSettings(const std::string& iniPath)
{
    AppSettings settings;
    settings.iniFound = GetFileAttributesA(iniPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    settings.language = readKey(iniPath, "Options", "Language", "English");
    settings.deviceFile = readKey(iniPath, "Modules", "CurDeviceFile", "");
    settings.deviceId = readKey(iniPath, "Modules", "CurDeviceID", "0");
    settings.startDevice = readKey(iniPath, "Modules", "StartDevice", "0");
    settings.bufferSize = readKey(iniPath, "SoftwareRender", "BufferSize", "2000");
    settings.inMemory = readKey(iniPath, "SoftwareRender", "InMemory", "0");
    settings.timeshiftFile = readKey(iniPath, "SoftwareRender", "FileName", "c:\\timeshift.dat");
    return settings;
}

bool isModuleDisabled(const std::string& iniPath, const std::string& moduleFile)
{
    // Only the exact text "1" disables; an unlisted module reads as "0" and stays enabled.
    return readKey(iniPath, "DisabledModules", moduleFile.c_str(), "0") == "1";
}

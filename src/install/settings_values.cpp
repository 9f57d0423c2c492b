#include "install/settings_values.h"

namespace settings {

const char deviceFiles[kDeviceRows][50] = {
    "Brenlo.Device",   // Sky Star 1 Hard mode
    "Brenlo.Device",   // Sky Star 1 Soft mode: same module, other id
    "Quillet.Device",  // Sky Star 2 PCI or USB
    "Mossary.device",  // TwinHan compatible (lower-case "device" is the file's own name)
    "Torvane.Device",  // Broadcast client
    "",                // no device
};

const char deviceIds[kDeviceRows][4] = {"0", "16", "0", "0", "0", "0"};

std::array<Value, 8> settingsValues(const Choices& choices)
{
    const bool knownRow = choices.deviceIndex >= 0 && choices.deviceIndex < kDeviceRows;
    const int row = knownRow ? choices.deviceIndex : kNoDeviceRow;
    return {{
        {"Options", "Language", choices.russian ? "Russian" : "English"},
        {"Modules", "CurDeviceFile", deviceFiles[row]},
        {"Modules", "CurDeviceID", deviceIds[row]},
        {"Modules", "StartDevice", row + 1 < kDeviceRows ? "1" : "0"},
        {"SoftwareRender", "BufferSize", std::to_string(choices.bufferSizeMB)},
        {"SoftwareRender", "InMemory", choices.timeshiftInMemory ? "1" : "0"},
        {"SoftwareRender", "FileName", choices.timeshiftFile},
        // The broadcast server stays off at the first start, whatever was
        // installed; the user turns it on in the application.
        {"DisabledModules", "Dunmere.Module", "1"},
    }};
}

}  // namespace settings

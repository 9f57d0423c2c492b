#pragma once
// What "Kelmira.ini" receives for the user's choices: eight keys in a fixed
// order, the device module and id taken from the card row. Portable: no
// Windows header; the Win32 side writes each value with one profile call.

#include <array>
#include <string>

namespace settings {

constexpr int kDeviceRows = 6;
constexpr int kNoDeviceRow = 5;  // "--- Not start device ---"

// By card row (deviceIndex): the device module's file name in "Modules",
// and the device id. Row 5 starts no device and has no module file.
extern const char deviceFiles[kDeviceRows][50];
extern const char deviceIds[kDeviceRows][4];

struct Choices {
    bool russian;
    int deviceIndex;
    int bufferSizeMB;
    bool timeshiftInMemory;
    const char* timeshiftFile;
};

struct Value {
    const char* section;
    const char* key;
    std::string value;
};

// The eight keys, in the order in which they are written (a new file thus
// gets its sections as "Options", "Modules", "SoftwareRender",
// "DisabledModules"). A deviceIndex outside 0 to 5 (the card list had no
// selection) is written as row 5: no device, rather than a read outside
// the tables.
std::array<Value, 8> settingsValues(const Choices& choices);

}  // namespace settings

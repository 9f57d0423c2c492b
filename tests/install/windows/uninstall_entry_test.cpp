/*
 * Checks what writeUninstallEntry stores under the product's key in HKEY_LOCAL_MACHINE, by reading
 * the values back raw with their type and terminator. Both tests delete the key before they start,
 * so neither depends on what the other left behind. Both change the real key, so they need write
 * access to it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "install/shell_integration.h"

namespace {

const char kProductKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelmira";

struct RegistryText {
    bool present = false;
    DWORD type = 0;
    std::string bytes;  // as stored, terminator included
};

// A missing key, a missing value and a value over 1024 bytes all come back with present false, so
// check present before trusting type or bytes.
RegistryText readValue(const char* name)
{
    RegistryText value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    char data[1024];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.present = true;
        // The query sets size to the number of bytes stored; assigning by length keeps the
        // terminator, which a plain C string assignment would drop.
        value.bytes.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

TEST(UninstallEntry, WritesTheNameAndTheQuotedUninstaller)
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProductKey);
    writeUninstallEntry("Kelmira", "c:\\Program Files\\Kelmira\\Uninstall.exe");

    const RegistryText name = readValue("DisplayName");
    ASSERT_TRUE(name.present);
    EXPECT_EQ(name.type, static_cast<DWORD>(REG_SZ));
    // 7 letters plus the terminator: a value stored without its closing zero would fail here.
    EXPECT_EQ(name.bytes, std::string("Kelmira", 8));
    const RegistryText command = readValue("UninstallString");
    ASSERT_TRUE(command.present);
    EXPECT_EQ(command.type, static_cast<DWORD>(REG_SZ));
    // 38 characters of path, 2 quotes and the terminator make 41. The path contains a blank, so
    // without quotes the command could be split at it.
    EXPECT_EQ(command.bytes, std::string("\"c:\\Program Files\\Kelmira\\Uninstall.exe\"", 41));
}

TEST(UninstallEntry, AnEarlierEntryGetsBothValuesAndKeepsItsOthers)
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProductKey);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Old"), 4);
    RegSetValueExA(key, "Publisher", 0, REG_SZ, reinterpret_cast<const BYTE*>("Someone"), 8);
    RegCloseKey(key);

    writeUninstallEntry("Kelmira", "c:\\Kelmira\\Uninstall.exe");
    EXPECT_EQ(readValue("DisplayName").bytes, std::string("Kelmira", 8));
    EXPECT_EQ(readValue("UninstallString").bytes,
              std::string("\"c:\\Kelmira\\Uninstall.exe\"", 27));
    // Fails if the entry is deleted and made anew instead of being updated in place.
    EXPECT_EQ(readValue("Publisher").bytes, std::string("Someone", 8));
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProductKey);
}

}  // namespace

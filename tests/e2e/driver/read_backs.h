#pragma once
// What the driver reads outside setup.exe's windows: the screen, and what an
// installation left (shell folders, shortcuts, registry values).

#include <string>

namespace kdriver {

// Saves the whole screen as a 24-bit BMP.
void screenshot(const std::string& path);
// SHGetSpecialFolderPath of a CSIDL, as UTF-8.
std::string folderPath(int csidl);
// Prints a shortcut's target, working directory, arguments and description, or that it is absent.
void printLink(const std::string& path);
// Prints the values of HKEY_LOCAL_MACHINE\keyName, or that the key is absent.
void printRegistryValues(const std::string& keyName);

}  // namespace kdriver

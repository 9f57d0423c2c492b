#pragma once
// Folders and files for the windows tests: a fresh folder per case below the
// temp directory, and whole-file reads for byte-for-byte comparisons.

#include <string>

// GetTempPath + "kelmira-install-tests\" + name + "\", emptied and created.
std::string freshFolder(const std::string& name);

// Removes a folder and everything below it (read-only files included).
void removeTree(const std::string& folder);

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// The file's bytes; empty when it cannot be read.
std::string readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::string& bytes);

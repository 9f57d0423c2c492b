/*
 * Writes the text to a part file beside the final one, then renames it over the old trace; a
 * failed write or rename removes the part file.
 */
#include "trace.h"

#include <windows.h>

bool writeTrace(const std::string& appDir, const std::string& text)
{
    const std::string finalPath = appDir + "Kelmira.trace.txt";
    const std::string partPath = appDir + "Kelmira.trace.part";
    HANDLE file = CreateFileA(partPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // Opened without sharing, the file must be closed before it can be renamed or deleted.
    CloseHandle(file);
    if (!ok || written != text.size()) {
        DeleteFileA(partPath.c_str());
        return false;
    }
    if (!MoveFileExA(partPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(partPath.c_str());
        return false;
    }
    return true;
}

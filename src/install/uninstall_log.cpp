/*
 * Keeps the numbered uninstall log: reset chooses its path and removes an old file, then append
 * numbers lines from each section's stored count.
 */
#include "install/uninstall_log.h"

#include <windows.h>

#include "install/link_safe_files.h"
#include "install/log_numbering.h"

UninstallLog uninstallLog;

bool UninstallLog::reset(const char* directory)
{
    if (!installpath::compose(logPath, sizeof logPath, directory, "Uninstall.ini"))
        return false;
    if (removeCheckedFile(logPath) == Removal::Refused) {
        // The empty path makes append return false until a later reset succeeds.
        logPath[0] = '\0';
        return false;
    }
    return true;
}

bool UninstallLog::append(const char* text, const char* section)
{
    // With an empty file name the profile calls would write to win.ini.
    if (logPath[0] == '\0')
        return false;
    char countText[20];
    GetPrivateProfileStringA(section, "count", "0", countText, sizeof countText, logPath);
    const std::string key = uninstalllog::lineKey(uninstalllog::nextLineNumber(countText));
    // Stored before the line, so a failed line write leaves a gap, not a reused number.
    WritePrivateProfileStringA(section, "count", key.c_str(), logPath);
    return WritePrivateProfileStringA(section, key.c_str(), text, logPath) != FALSE;
}

// Reads "Uninstall.ini", the log that setup.exe writes of everything it
// created: sections "Dirs", "Files" and "Filters", each with a "count" and
// the numbered lines "1" to count, one full path each.
#pragma once

#include <string>
#include <vector>

struct UninstallLogContents {
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    std::vector<std::string> filters;
};

enum class LogStatus {
    ok,
    missing,  // no such file
    damaged,  // the file is there but does not read as a log (see problem)
};

// Reads the log at iniPath. On anything but ok, contents stay empty and
// problem says what is wrong (English, for the message and for tests).
// A section without "count" counts as empty, except "Dirs": every
// installation logs its folder there first. A "count" that is not a plain
// decimal number, a numbered line that is missing or empty, a line too long
// to be a path, and more lines in all than any installation logs (a few
// thousand; the product logs about 190) make the whole log damaged, so that
// nothing is removed on the strength of a log that cannot be trusted in full.
// Each section is read in one go, so the time grows with the log's length,
// not with its square.
LogStatus readUninstallLog(const std::string& iniPath, UninstallLogContents& contents,
                           std::string& problem);

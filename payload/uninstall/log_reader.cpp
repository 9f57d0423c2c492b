#include "log_reader.h"

#include <windows.h>

namespace {

// More than any installation of the product logs, and few enough that a
// damaged count cannot keep the uninstaller reading for long.
const unsigned long kMostLines = 100000;

bool parseCount(const std::string& text, unsigned long& count)
{
    if (text.empty() || text.size() > 6) {
        return false;
    }
    count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        count = count * 10 + static_cast<unsigned long>(c - '0');
    }
    return count <= kMostLines;
}

// Reads one section into lines. Returns false and sets problem when the
// section is damaged; a section without "count" is empty unless required.
bool readSection(const std::string& iniPath, const char* section, bool required,
                 std::vector<std::string>& lines, std::string& problem)
{
    char text[MAX_PATH + 2] = {};
    const char* absent = "\x01";
    GetPrivateProfileStringA(section, "count", absent, text, sizeof text, iniPath.c_str());
    if (std::string(text) == absent) {
        if (required) {
            problem = std::string("section ") + section + " has no count";
            return false;
        }
        return true;
    }
    unsigned long count = 0;
    if (!parseCount(text, count)) {
        problem = std::string("section ") + section + ": count \"" + text +
                  "\" is not a number of lines";
        return false;
    }
    if (required && count == 0) {
        problem = std::string("section ") + section + " is empty";
        return false;
    }
    for (unsigned long i = 1; i <= count; ++i) {
        const std::string key = std::to_string(i);
        const DWORD length = GetPrivateProfileStringA(section, key.c_str(), "", text, sizeof text,
                                                      iniPath.c_str());
        if (length == 0) {
            problem = std::string("section ") + section + ": line " + key + " is missing";
            return false;
        }
        if (length >= MAX_PATH) {
            problem = std::string("section ") + section + ": line " + key + " is too long";
            return false;
        }
        lines.push_back(text);
    }
    return true;
}

} // namespace

LogStatus readUninstallLog(const std::string& iniPath, UninstallLogContents& contents,
                           std::string& problem)
{
    contents = UninstallLogContents();
    const DWORD attributes = GetFileAttributesA(iniPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem = "not found";
        return LogStatus::missing;
    }
    UninstallLogContents read;
    if (!readSection(iniPath, "Dirs", true, read.dirs, problem) ||
        !readSection(iniPath, "Files", false, read.files, problem) ||
        !readSection(iniPath, "Filters", false, read.filters, problem)) {
        return LogStatus::damaged;
    }
    contents = read;
    return LogStatus::ok;
}

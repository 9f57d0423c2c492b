#include "log_reader.h"

#include <windows.h>

#include <cstring>

namespace {

// The product logs about 190 lines; a few thousand leave room for any
// installation of it. A log that claims more did not come from setup.exe,
// and refusing it keeps a damaged or made-up log from holding the
// uninstaller up: every line costs checks and file-system calls.
const unsigned long kMostLines = 4096;

// The largest log that kMostLines lines of at most MAX_PATH characters,
// with their keys, make.
const DWORD kMostBytes = (kMostLines + 16) * (MAX_PATH + 16);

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
    return true;
}

// A line number as setup.exe writes it: decimal, no leading zero, 1 to count.
bool parseLineNumber(const std::string& key, unsigned long count, unsigned long& number)
{
    if (key.empty() || key[0] == '0' || !parseCount(key, number)) {
        return false;
    }
    return number >= 1 && number <= count;
}

std::string trimmedBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The "key=value" lines of a section as GetPrivateProfileString would read
// them one by one: key and value without the blanks around them, a value in
// double quotes without its quotes, the first of two equal keys.
struct SectionLine {
    std::string key;
    std::string value;
};

std::vector<SectionLine> sectionLines(const std::string& iniPath, const char* section,
                                      DWORD fileSize)
{
    // Section text is never longer than the file: a buffer of the file's size
    // takes any section whole, in one reading of the file.
    std::string buffer(fileSize + 2, '\0');
    const DWORD length = GetPrivateProfileSectionA(
        section, &buffer[0], static_cast<DWORD>(buffer.size()), iniPath.c_str());
    std::vector<SectionLine> lines;
    for (std::size_t at = 0; at < length && buffer[at] != '\0';) {
        const std::size_t size = std::strlen(&buffer[at]);
        const std::string line(&buffer[at], size);
        at += size + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        SectionLine parsed = {trimmedBlanks(line.substr(0, equals)),
                              trimmedBlanks(line.substr(equals + 1))};
        if (parsed.value.size() >= 2 && parsed.value.front() == '"' && parsed.value.back() == '"') {
            parsed.value = parsed.value.substr(1, parsed.value.size() - 2);
        }
        lines.push_back(parsed);
    }
    return lines;
}

// Reads one section into lines. Returns false and sets problem when the
// section is damaged; a section without "count" is empty unless required.
// linesLeft is how many lines all sections together may still have.
bool readSection(const std::string& iniPath, DWORD fileSize, const char* section, bool required,
                 unsigned long& linesLeft, std::vector<std::string>& lines, std::string& problem)
{
    const std::vector<SectionLine> entries = sectionLines(iniPath, section, fileSize);
    const SectionLine* countLine = nullptr;
    for (const SectionLine& entry : entries) {
        if (lstrcmpiA(entry.key.c_str(), "count") == 0) {
            countLine = &entry;
            break;
        }
    }
    if (countLine == nullptr) {
        if (required) {
            problem = std::string("section ") + section + " has no count";
            return false;
        }
        return true;
    }
    unsigned long count = 0;
    if (!parseCount(countLine->value, count)) {
        problem = std::string("section ") + section + ": count \"" + countLine->value +
                  "\" is not a number of lines";
        return false;
    }
    if (count > linesLeft) {
        problem = std::string("section ") + section + ": " + countLine->value +
                  " lines are more than any installation logs";
        return false;
    }
    if (required && count == 0) {
        problem = std::string("section ") + section + " is empty";
        return false;
    }
    linesLeft -= count;
    std::vector<const std::string*> numbered(count + 1, nullptr);
    for (const SectionLine& entry : entries) {
        unsigned long number = 0;
        if (parseLineNumber(entry.key, count, number) && numbered[number] == nullptr) {
            numbered[number] = &entry.value;
        }
    }
    for (unsigned long i = 1; i <= count; ++i) {
        const std::string key = std::to_string(i);
        if (numbered[i] == nullptr || numbered[i]->empty()) {
            problem = std::string("section ") + section + ": line " + key + " is missing";
            return false;
        }
        if (numbered[i]->size() >= MAX_PATH) {
            problem = std::string("section ") + section + ": line " + key + " is too long";
            return false;
        }
        lines.push_back(*numbered[i]);
    }
    return true;
}

}  // namespace

LogStatus readUninstallLog(const std::string& iniPath, UninstallLogContents& contents,
                           std::string& problem)
{
    contents = UninstallLogContents();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(iniPath.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem = "not found";
        return LogStatus::missing;
    }
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > kMostBytes) {
        problem = "it is larger than any installation's log";
        return LogStatus::damaged;
    }
    UninstallLogContents read;
    unsigned long linesLeft = kMostLines;
    const DWORD size = data.nFileSizeLow;
    if (!readSection(iniPath, size, "Dirs", true, linesLeft, read.dirs, problem) ||
        !readSection(iniPath, size, "Files", false, linesLeft, read.files, problem) ||
        !readSection(iniPath, size, "Filters", false, linesLeft, read.filters, problem)) {
        return LogStatus::damaged;
    }
    contents = read;
    return LogStatus::ok;
}

// The optional module table: its fixed contents and the matching of archive
// entry names against the modules the user turned off. Portable: no window.
#include "module_table.h"

#include <cstring>

ModuleTable moduleTable;

namespace {

struct ModuleDefaults {
    const char* englishName;
    const char* russianName;  // code page 1251
    const char* fileName;
    bool enabled;
};

// Row order is the order of the list on page 4.
const ModuleDefaults kModuleDefaults[4] = {
    {"EPG",
     "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 \xEF\xE5\xF0\xE5\xE4\xE0\xF7",  // Программа передач
     "Wendra.Module", true},
    {"Scheduler", "\xCF\xEB\xE0\xED\xE8\xF0\xEE\xE2\xF9\xE8\xEA",  // Планировщик
     "Ystrel.Module", true},
    {"WinLirc client", "WinLirk \xEA\xEB\xE8\xE5\xED\xF2",  // WinLirk клиент
     "Fellick.Module", false},
    {"Broadcast server", "Broadcast \xF1\xE5\xF0\xE2\xE5\xF0",  // Broadcast сервер
     "Dunmere.Module", false},
};

// Case-insensitive for the letters A to Z only, as the C locale compares.
char foldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(const char* a, const char* b, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (foldAsciiCase(a[i]) != foldAsciiCase(b[i]))
            return false;
    }
    return true;
}

// Copies at most bufferSize - 1 characters and always terminates.
void copyText(char* buffer, std::size_t bufferSize, const char* text)
{
    std::size_t length = std::strlen(text);
    if (length >= bufferSize)
        length = bufferSize - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

void ModuleEntry::assign(const char* displayText, const char* file, bool enable)
{
    copyText(displayName, sizeof displayName, displayText);
    copyText(fileName, sizeof fileName, file);
    enabled = enable;
}

void ModuleTable::fill(bool russian)
{
    for (int row = 0; row < 4; ++row) {
        const ModuleDefaults& defaults = kModuleDefaults[row];
        rows[row].assign(russian ? defaults.russianName : defaults.englishName, defaults.fileName,
                         defaults.enabled);
    }
}

bool ModuleTable::isExcluded(const char* entryPath) const
{
    const std::size_t entryLength = std::strlen(entryPath);
    for (const ModuleEntry& row : rows) {
        if (row.enabled)
            continue;
        const std::size_t fileLength = std::strlen(row.fileName);
        if (fileLength > entryLength)
            continue;
        // A plain suffix test: no separator is required in front of the name.
        if (equalIgnoringAsciiCase(entryPath + (entryLength - fileLength), row.fileName,
                                   fileLength))
            return true;
    }
    return false;
}

bool shouldInstallEntry(const char* entryPath) { return !moduleTable.isExcluded(entryPath); }

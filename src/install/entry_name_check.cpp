#include "install/entry_name_check.h"

#include <cstddef>

namespace installpath {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsNoCase(const char* begin, const char* end, const char* word)
{
    const char* p = begin;
    for (; p != end && *word != '\0'; ++p, ++word) {
        if (upper(*p) != *word)
            return false;
    }
    return p == end && *word == '\0';
}

// The digits Windows accepts after COM and LPT: 0 to 9, and the superscripts
// one, two and three as the ANSI code page 1252 stores them. In other code
// pages those bytes are other letters; refusing them there too costs nothing.
bool isPortDigit(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

// Windows decides whether a name is a device by the part before its first
// dot, with trailing blanks dropped.
bool isDeviceName(const char* begin, const char* end)
{
    const char* stem = begin;
    while (stem != end && *stem != '.')
        ++stem;
    while (stem != begin && stem[-1] == ' ')
        --stem;
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (equalsNoCase(begin, stem, device))
            return true;
    }
    return stem - begin == 4 && isPortDigit(begin[3]) &&
           (equalsNoCase(begin, begin + 3, "COM") || equalsNoCase(begin, begin + 3, "LPT"));
}

}  // namespace

bool isSafeComponent(const char* begin, const char* end)
{
    if (begin == end)
        return true;
    for (const char* p = begin; p != end; ++p) {
        if (*p == ':')
            return false;
    }
    const char last = end[-1];
    if (last == '.' || last == ' ')
        return false;
    return !isDeviceName(begin, end);
}

bool isSafeEntryName(const char* name)
{
    if (isSeparator(name[0]))
        return false;
    const char* componentStart = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || isSeparator(*p)) {
            if (!isSafeComponent(componentStart, p))
                return false;
            if (*p == '\0')
                return true;
            componentStart = p + 1;
        }
    }
}

}  // namespace installpath

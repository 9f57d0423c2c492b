#include "install/entry_name_check.h"

namespace installpath {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A component of dots and blanks only, with at least two dots: Windows
// drops trailing dots and blanks from path components, so each of these
// climbs one level like "..".
bool climbsUp(const char* begin, const char* end)
{
    int dots = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '.')
            ++dots;
        else if (*p != ' ')
            return false;
    }
    return dots >= 2;
}

}  // namespace

bool isSafeEntryName(const char* name)
{
    if (isSeparator(name[0]))
        return false;
    const char* componentStart = name;
    for (const char* p = name;; ++p) {
        if (*p == ':')
            return false;
        if (*p == '\0' || isSeparator(*p)) {
            if (climbsUp(componentStart, p))
                return false;
            if (*p == '\0')
                return true;
            componentStart = p + 1;
        }
    }
}

}  // namespace installpath

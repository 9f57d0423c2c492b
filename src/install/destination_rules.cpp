/*
 * Judges destination paths by their text alone, without asking the file system. The blank test
 * takes the raw input, the root test walks a full path component by component, and the final-path
 * test brings both sides to one spelling before comparing them. Small helpers give these tests one
 * notion of separators and letter case.
 */
#include "install/destination_rules.h"

#include <cstring>
#include <string>

namespace installpath {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithNoCase(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its own terminator, so nothing past it is read.
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (upper(*text) != upper(*prefix))
            return false;
    }
    return true;
}

const char* skipComponent(const char* p)
{
    while (*p != '\0' && !isSeparator(*p))
        ++p;
    return p;
}

const char* skipSeparators(const char* p)
{
    while (isSeparator(*p))
        ++p;
    return p;
}

// Separators as '\', none at the end.
std::string normalized(const char* text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

}  // namespace

bool isBlankDestination(const char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t')
            return false;
    }
    return true;
}

bool isVolumeRoot(const char* fullPath)
{
    const char* p = fullPath;
    int rootComponents = 1;  // "C:", or a volume or device name after "\\?\"
    if (std::strncmp(p, "\\\\?\\", 4) == 0 || std::strncmp(p, "\\\\.\\", 4) == 0) {
        p += 4;
        if (startsWithNoCase(p, "UNC\\")) {
            p += 4;
            rootComponents = 2;
        }
    } else if (isSeparator(p[0]) && isSeparator(p[1])) {
        p += 2;
        rootComponents = 2;  // server and share
    }
    // Steps over the root's components: "C:\" then has nothing left and is a root, while
    // "C:\Kelmira" stops at "Kelmira".
    for (int i = 0; i < rootComponents; ++i)
        p = skipSeparators(skipComponent(p));
    return *p == '\0';
}

bool isFinalPathOf(const char* finalPath, const char* base, const char* relative)
{
    std::string expected = normalized(base);
    const std::string below = normalized(relative);
    // The backslash goes in only with a relative part, since normalized has stripped the one at
    // the end of base.
    if (!below.empty())
        expected += "\\" + below;
    const std::string actual = normalized(finalPath);
    if (actual.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (upper(actual[i]) != upper(expected[i]))
            return false;
    }
    return true;
}

std::size_t parentLength(const char* relative)
{
    // Ends as the last separator's index: "a\b\c" gives 3.
    std::size_t length = 0;
    for (std::size_t i = 0; relative[i] != '\0'; ++i) {
        if (isSeparator(relative[i]))
            length = i;
    }
    return length;
}

}  // namespace installpath

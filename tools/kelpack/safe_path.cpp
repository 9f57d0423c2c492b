#include "safe_path.h"

namespace kelpack {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Windows strips trailing dots and spaces from a path part, so "..." and
// ". ." open the parent just as ".." does. Only "." itself is harmless.
bool climbsUp(const std::string& part)
{
    if (part == ".")
        return false;
    for (char c : part) {
        if (c != '.' && c != ' ')
            return false;
    }
    return part.find('.') != std::string::npos;
}

// CON, NUL, COM1 and the like open a device on Windows in any directory,
// with any extension: such a part is refused on every host alike.
bool namesWindowsDevice(const std::string& part)
{
    std::string stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

EntryPath refuse(const char* reason)
{
    EntryPath result;
    result.reason = reason;
    return result;
}

}  // namespace

EntryPath checkEntryPath(const std::string& name)
{
    if (name.empty())
        return refuse("the name is empty");
    if (isSeparator(name[0]))
        return refuse("absolute path");
    if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':')
        return refuse("drive letter");
    if (name.find(':') != std::string::npos)
        return refuse("':' in the name (drive-relative path or stream name)");

    EntryPath result;
    std::string part;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isSeparator(name[i])) {
            part += name[i];
            continue;
        }
        if (climbsUp(part))
            return refuse("'..' in the path");
        if (namesWindowsDevice(part))
            return refuse("a Windows device name in the path");
        if (!part.empty() && part != ".")
            result.parts.push_back(part);
        part.clear();
    }
    if (result.parts.empty())
        return refuse("the name holds no file or directory name");
    result.safe = true;
    return result;
}

}  // namespace kelpack

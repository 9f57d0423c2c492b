#include "safe_path.h"

#include "install/entry_name_check.h"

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

EntryPath refuse(const char* reason)
{
    EntryPath result;
    result.reason = reason;
    return result;
}

}  // namespace

EntryPath checkEntryPath(const std::string& name, NameHost host)
{
    if (name.empty())
        return refuse("the name is empty");
    if (isSeparator(name[0]))
        return refuse("an absolute path, which would place it outside the destination");
    if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':')
        return refuse("a drive letter, which would place it outside the destination");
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
            return refuse("'..' in the path, which would place it outside the destination");
        if (!part.empty() && part != ".") {
            // setup.exe's rule: CON, NUL, COM1 and the like open a device in
            // any folder, and Windows drops a trailing dot or blank.
            if (host == NameHost::Windows &&
                !installpath::isSafeComponent(part.data(), part.data() + part.size()))
                return refuse("a device name or a trailing dot or blank in the path, which "
                              "Windows reads as another name");
            result.parts.push_back(part);
        }
        part.clear();
    }
    if (result.parts.empty())
        return refuse("the name holds no file or directory name");
    result.safe = true;
    return result;
}

}  // namespace kelpack

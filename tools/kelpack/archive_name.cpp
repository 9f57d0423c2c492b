/*
 * Converts entry names one path part at a time, and the first part that will not convert ends the
 * work with false. Display refuses nothing: a name that does not decode as a whole is spelled out
 * byte by byte instead.
 */
#include "archive_name.h"

#include "entry_format.h"
#include "host_path.h"

namespace kelpack {

bool archiveNameOf(const std::filesystem::path& relative, const NameCodePage& page,
                   std::string& name)
{
    name.clear();
    for (const std::filesystem::path& part : relative) {
        std::string bytes;
        if (!page.encode(utf8Of(part), bytes))
            return false;
        // Added only once name holds something, so docs/a.txt becomes docs\a.txt with no leading
        // separator.
        if (!name.empty())
            name += '\\';
        name += bytes;
    }
    return true;
}

bool hostPartsOf(const std::vector<std::string>& parts, const NameCodePage& page,
                 std::vector<std::string>& hostParts)
{
    hostParts.clear();
    for (const std::string& part : parts) {
        std::string text;
        if (!page.decode(part, text))
            return false;
        hostParts.push_back(std::move(text));
    }
    return true;
}

std::string displayName(const std::string& name, const NameCodePage& page)
{
    std::string text;
    if (page.decode(name, text))
        return printableName(text);
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : name) {
        // Where char is signed, a byte such as 0x98 is negative and would miss the test below. As
        // unsigned it gives digits 9 and 8, shown as \x98.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        } else {
            text += c;
        }
    }
    return printableName(text);
}

}  // namespace kelpack

#include "name_code_page.h"

#include "code_page_convert.h"

namespace kelpack {

namespace {

const unsigned kOffered[] = {874, 1250, 1251, 1252, 1253, 1254, 1256, 1257};

bool isAscii(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// U+0080..U+009F in UTF-8: C2 80 .. C2 9F. Windows maps some undefined
// bytes to these code points where iconv refuses them; refusing them here
// too makes both hosts agree.
bool holdsC1Control(const std::string& utf8)
{
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F)
            return true;
    }
    return false;
}

}  // namespace

bool NameCodePage::isOffered(unsigned number)
{
    for (const unsigned offered : kOffered) {
        if (offered == number)
            return true;
    }
    return false;
}

std::string NameCodePage::offeredList()
{
    std::string list;
    for (const unsigned offered : kOffered) {
        if (!list.empty())
            list += ", ";
        list += std::to_string(offered);
    }
    return list;
}

bool NameCodePage::encode(const std::string& utf8, std::string& bytes) const
{
    if (isAscii(utf8)) {
        bytes = utf8;
        return true;
    }
    if (holdsC1Control(utf8) || !codepage::fromUtf8(number_, utf8, bytes))
        return false;
    // A page without a character must not quietly stand in a look-alike:
    // what is stored has to read back as the same text.
    std::string back;
    return codepage::toUtf8(number_, bytes, back) && back == utf8;
}

bool NameCodePage::decode(const std::string& bytes, std::string& utf8) const
{
    if (isAscii(bytes)) {
        utf8 = bytes;
        return true;
    }
    return codepage::toUtf8(number_, bytes, utf8) && !holdsC1Control(utf8);
}

bool parseCodePageOption(const std::string& option, NameCodePage& page, std::string& error)
{
    const std::string digits = option.substr(3);
    unsigned number = 0;
    bool numeric = !digits.empty() && digits.size() <= 5;
    for (const char c : digits) {
        numeric = numeric && c >= '0' && c <= '9';
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (!numeric || !NameCodePage::isOffered(number)) {
        error =
            "unknown code page in " + option + " (offered: " + NameCodePage::offeredList() + ")";
        return false;
    }
    page = NameCodePage(number);
    return true;
}

}  // namespace kelpack

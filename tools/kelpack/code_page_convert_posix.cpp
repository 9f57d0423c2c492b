#include "code_page_convert.h"

#include <iconv.h>

#include <cerrno>

namespace kelpack::codepage {

namespace {

// One whole conversion; false on any character iconv cannot carry over.
bool convert(const char* to, const char* from, const std::string& in, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Every character of these pages is at most three bytes of UTF-8 and
    // one byte of the page, so three bytes per input byte always suffice.
    std::string buffer(in.size() * 3 + 1, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0 || result != 0)
        return false;  // result > 0 counts characters iconv replaced
    buffer.resize(buffer.size() - outLeft);
    out = std::move(buffer);
    return true;
}

std::string iconvName(unsigned page) { return "CP" + std::to_string(page); }

}  // namespace

bool fromUtf8(unsigned page, const std::string& utf8, std::string& bytes)
{
    return convert(iconvName(page).c_str(), "UTF-8", utf8, bytes);
}

bool toUtf8(unsigned page, const std::string& bytes, std::string& utf8)
{
    return convert("UTF-8", iconvName(page).c_str(), bytes, utf8);
}

}  // namespace kelpack::codepage

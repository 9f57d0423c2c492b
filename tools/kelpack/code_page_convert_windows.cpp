/*
 * Goes through UTF-16 in both directions, and a failure in either step fails the whole conversion.
 */
#include "code_page_convert.h"

#include <windows.h>

#include "wide_text.h"

namespace kelpack::codepage {

bool fromUtf8(unsigned page, const std::string& utf8, std::string& bytes)
{
    std::wstring wide;
    if (!widen(CP_UTF8, utf8, wide))
        return false;
    // Settled here because WideCharToMultiByte treats a zero length as an error.
    if (wide.empty()) {
        bytes.clear();
        return true;
    }
    BOOL usedDefault = FALSE;
    const int size = static_cast<int>(wide.size());
    // This call only measures. The flag forbids lookalike characters, so one without a counterpart
    // sets usedDefault and is refused before bytes is touched.
    const int length = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return false;
    bytes.assign(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length,
                        nullptr, &usedDefault);
    return !usedDefault;
}

bool toUtf8(unsigned page, const std::string& bytes, std::string& utf8)
{
    std::wstring wide;
    return widen(page, bytes, wide) && narrow(CP_UTF8, wide, utf8);
}

}  // namespace kelpack::codepage

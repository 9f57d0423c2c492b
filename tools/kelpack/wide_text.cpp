/*
 * Converts strings between a given code page and UTF-16 through the Windows conversion calls. Both
 * directions clear the output, accept empty input at once, ask the system for the needed length,
 * then convert into a buffer of exactly that size.
 */
#include "wide_text.h"

#include <windows.h>

namespace kelpack {

bool widen(unsigned page, const std::string& text, std::wstring& wide)
{
    wide.clear();
    // The Windows call treats a zero input length as an error, so empty text has to succeed before
    // it is reached.
    if (text.empty())
        return true;
    const int size = static_cast<int>(text.size());
    // With no output buffer the call only measures: the three UTF-8 bytes of a euro sign give a
    // length of 1. The explicit input size means no terminator is counted.
    const int length =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.assign(static_cast<std::size_t>(length), L'\0');
    return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                               length) == length;
}

bool narrow(unsigned page, const std::wstring& wide, std::string& text)
{
    text.clear();
    if (wide.empty())
        return true;
    // WC_ERR_INVALID_CHARS refuses a lone surrogate; it is valid for UTF-8 only.
    const DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return false;
    text.assign(static_cast<std::size_t>(length), '\0');
    return WideCharToMultiByte(page, flags, wide.data(), size, text.data(), length, nullptr,
                               nullptr) == length;
}

}  // namespace kelpack

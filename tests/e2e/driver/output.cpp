/*
 * Converts texts between UTF-16, code pages and UTF-8, escapes them for JSON, and holds the stream
 * that records go to; fail() reports through the same Record before it exits.
 */
#include "output.h"

#include <cstdlib>

namespace kdriver {

std::string utf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    // The first call only measures. Passing the size explicitly keeps the terminator out of the
    // count and lets embedded nulls through.
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length,
                        nullptr, nullptr);
    return text;
}

std::wstring wide(const std::string& text, UINT codePage)
{
    if (text.empty())
        return std::wstring();
    int length =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &result[0],
                        length);
    return result;
}

std::string ansiToUtf8(const std::string& text) { return utf8(wide(text, CP_ACP)); }

std::string json(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

FILE* results = stdout;

[[noreturn]] void fail(const std::string& why)
{
    Record("fail").str("why", why).print();
    std::exit(1);
}

}  // namespace kdriver

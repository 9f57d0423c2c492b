/*
 * Converts 8-bit text to UTF-16 for the wide Windows calls, and string-table text back to code
 * page 1251. The helpers that take 8-bit text let widenUiText pick the code page, and widen does
 * the conversion. String-table text enters through loadStringWide, which reads
 * setupState.instance, so that must be set first. A missing string comes back as empty text, not
 * as an error.
 */
#include "localized_text.h"

#include "setup_state.h"

namespace {

constexpr UINT kCyrillicCodePage = 1251;

std::wstring widen(UINT codePage, const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::wstring();
    // The -1 makes the count include the terminator: "abc" gives 4, and 0 means failure.
    int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));  // drop the terminator
    return wide;
}

}  // namespace

std::wstring widenCp1251(const char* text) { return widen(kCyrillicCodePage, text); }

std::wstring widenSystem(const char* text) { return widen(CP_ACP, text); }

std::wstring widenUiText(const char* text, bool russian)
{
    return russian ? widenCp1251(text) : widenSystem(text);
}

std::wstring loadStringWide(UINT id)
{
    // With a buffer length of 0, LoadStringW hands out a pointer to the
    // resource's own (not terminated) text and returns its length.
    const wchar_t* stored = nullptr;
    int length = LoadStringW(setupState.instance, id, reinterpret_cast<wchar_t*>(&stored), 0);
    if (length <= 0 || stored == nullptr)
        return std::wstring();
    return std::wstring(stored, static_cast<size_t>(length));
}

std::string loadStringCp1251(UINT id, int bufferSize)
{
    std::wstring wide = loadStringWide(id);
    // A size of 1 or less leaves no room for text, and 0 would make the bufferSize - 1 below
    // negative, a huge size_t once cast.
    if (wide.empty() || bufferSize <= 1)
        return std::string();
    // The explicit length leaves the terminator out of the count, so unlike in widen nothing is
    // trimmed afterwards.
    int length = WideCharToMultiByte(kCyrillicCodePage, 0, wide.c_str(),
                                     static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(kCyrillicCodePage, 0, wide.c_str(), static_cast<int>(wide.size()),
                        &narrow[0], length, nullptr, nullptr);
    // Code page 1251 has one byte per character, so the cut never splits one: a bufferSize of 200
    // keeps 199.
    if (narrow.size() > static_cast<size_t>(bufferSize - 1))
        narrow.resize(static_cast<size_t>(bufferSize - 1));
    return narrow;
}

void setWindowTextUi(HWND window, const char* text, bool russian)
{
    SetWindowTextW(window, widenUiText(text, russian).c_str());
}

int showMessage(const std::wstring& text, const wchar_t* caption)
{
    return MessageBoxW(nullptr, text.c_str(), caption, MB_OK);
}

int showMessage(const char* text, bool russian, const wchar_t* caption)
{
    return showMessage(widenUiText(text, russian), caption);
}

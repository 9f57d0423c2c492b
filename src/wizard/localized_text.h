#pragma once
// Showing the installer's texts correctly whatever the system's ANSI code page.
//
// The wizard keeps its texts as 8-bit strings: English in ASCII, Russian in
// code page 1251, paths in the system's ANSI code page. An ANSI call would show
// the 1251 bytes through the system code page, so on an English system the
// Russian texts would come out garbled. Everything that shows text therefore
// widens it explicitly, with the code page it really is in, and goes through
// the wide API. The stored texts and paths themselves are not changed.

#include <windows.h>

#include <string>

// Russian (or ASCII) text in code page 1251, as UTF-16.
std::wstring widenCp1251(const char* text);

// Text in the system's ANSI code page, such as a path, as UTF-16.
std::wstring widenSystem(const char* text);

// A user-interface text in the chosen language: code page 1251 when `russian`
// is set, the system code page otherwise (English texts are ASCII either way).
std::wstring widenUiText(const char* text, bool russian);

// A string of the program's own string table (setupState.instance), read as
// stored (UTF-16), so Russian strings need no conversion at all. Empty when
// the id is missing.
std::wstring loadStringWide(UINT id);

// The same string in code page 1251: the form in which the wizard keeps its
// Russian texts (English strings are plain ASCII). Never longer than
// bufferSize - 1 characters, as LoadStringA into such a buffer would be.
std::string loadStringCp1251(UINT id, int bufferSize);

// Sets a window's text from a UI text in the chosen language.
void setWindowTextUi(HWND window, const char* text, bool russian);

// The installer's message box: no owner window, a single OK button. A null
// caption leaves the system's default caption ("Error", or its translation).
int showMessage(const std::wstring& text, const wchar_t* caption);

// Convenience form for an 8-bit text in the chosen language (see widenUiText).
int showMessage(const char* text, bool russian, const wchar_t* caption);

#pragma once
// Windows only: text between 8-bit code pages and UTF-16, refusing bytes or
// characters without a counterpart.

#include <string>

namespace kelpack {

bool widen(unsigned page, const std::string& text, std::wstring& wide);
bool narrow(unsigned page, const std::wstring& wide, std::string& text);

}  // namespace kelpack

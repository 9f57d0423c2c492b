#pragma once
// Conversion between UTF-8 and one Windows code page, by the host's own
// tables: iconv on POSIX, the code-page API on Windows. Both refuse a
// character or byte without a counterpart instead of substituting one.

#include <string>

namespace kelpack::codepage {

bool fromUtf8(unsigned page, const std::string& utf8, std::string& bytes);
bool toUtf8(unsigned page, const std::string& bytes, std::string& utf8);

}  // namespace kelpack::codepage

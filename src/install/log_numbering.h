#pragma once
// The numbering of "Uninstall.ini": every section keeps its line count in the
// key "count", and each appended line takes the next number as its key.
// Portable: no Windows header.

#include <string>

namespace uninstalllog {

// The number of the next line, from the "count" text as read from the file.
// The text converts as the standard decimal conversion does (leading blanks,
// an optional sign, then digits up to the first other character; none gives
// 0), and 1 is added. Values beyond the int range are held at its ends.
int nextLineNumber(const char* countText);

// The key and "count" value for a line number: plain decimal.
std::string lineKey(int number);

}  // namespace uninstalllog

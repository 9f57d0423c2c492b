#pragma once
// The wizard's small text rules: composing paths in fixed buffers and reading
// numbers typed into the pages. Portable, so native tests reach them.

#include <cstddef>
#include <string>

constexpr std::size_t kPathTextSize = 260;  // a path buffer, terminator included

// Extends the destination directory chosen in the folder browser by the
// product folder: "D:\Apps" -> "D:\Apps\Kelmira\", "D:\" -> "D:\Kelmira\".
// An empty path stays empty. When the result would not fit in bufferSize
// characters (terminator included), the path is left as it was and the
// result is false; nothing is ever written past the buffer.
bool appendProductFolder(char* path, std::size_t bufferSize = kPathTextSize);

// The timeshift file that page 3 proposes: installDir followed by
// "timeshift.dat", with a backslash between them unless installDir already
// ends in one.
std::string defaultTimeshiftFile(const char* installDir);

// A decimal number typed into a text field, read as the C library's atoi
// reads it: leading blanks skipped, an optional sign, digits up to the first
// non-digit, 0 when there are none. Values beyond the 32-bit range are held
// at its ends (where atoi has no defined result).
int parseDecimal(const char* text);

// The "In memory" rule of page 3: a buffer larger than half the physical
// memory is cut to that half. Returns true and sets `capped` when the typed
// value must be replaced.
bool capBufferSize(int typedMB, int physicalMB, int& capped);

#pragma once
// The command line that registers one DirectShow filter with the system's
// regsvr32. Portable: no Windows header.

#include <cstddef>

namespace filtercommand {

constexpr std::size_t kCommandSize = 460;  // terminator included

// regsvr32 is named by its full path in the system directory, so that no
// other "regsvr32" (in the current directory or on the search path) is
// started, and that path is quoted like the filter's, so that a system or
// installation directory with blanks still names one file each:
//   "C:\WINDOWS\system32\regsvr32.exe" /s "c:\Kelmira\Filters\mpgdec.ax"
// Writes the program's path into `program` (kPathSize-sized by the caller,
// `programCapacity`) and the whole line into `command` (kCommandSize).
// Returns false, both empty, when either does not fit.
bool composeRegistration(char* program, std::size_t programCapacity, char* command,
                         const char* systemDirectory, const char* filterPath);

}  // namespace filtercommand

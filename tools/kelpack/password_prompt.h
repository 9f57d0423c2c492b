#pragma once
// Asking for a password on the console without showing what is typed.

#include <string>

namespace kelpack {

// Writes `prompt` to standard error and reads one line from standard input,
// with echo turned off while standard input is a terminal (termios on
// POSIX, the console mode on Windows). The line ending is not part of the
// password. False at end of input.
bool promptPassword(const char* prompt, std::string& password);

// Overwrites the characters before the string lets them go, so the
// password does not linger in freed memory.
void wipeSecret(std::string& secret);

}  // namespace kelpack

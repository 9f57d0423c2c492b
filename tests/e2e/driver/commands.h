#pragma once
// The driver's script commands (listed at the top of kdriver.cpp), each a
// function of its own in commands.cpp, picked by name from a table there.

#include <string>
#include <vector>

namespace kdriver {

// Runs one command line, split into words (words[0] is the command's name);
// a command that fails, or an unknown one, ends the driver through fail().
void runCommand(const std::vector<std::string>& words);

}  // namespace kdriver

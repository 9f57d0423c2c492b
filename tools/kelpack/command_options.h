#pragma once
// The arguments of the reading commands: an optional -p[PASSWORD] and
// -cpN (the code page of the names) before the operands, "--" to end the
// options.

#include <string>
#include <vector>

#include "name_code_page.h"

namespace kelpack {

struct CommandArgs {
    bool askPassword = false;  // -p alone: ask on the console
    std::string password;      // -pPASSWORD, or what was typed at the prompt
    NameCodePage codePage;
    std::vector<std::string> operands;

    CommandArgs() = default;
    CommandArgs(const CommandArgs&) = delete;
    CommandArgs& operator=(const CommandArgs&) = delete;
    ~CommandArgs();
};

struct OperandCount {
    std::size_t least;
    std::size_t most;
};

// Parses argv. `acceptPassword` is false for commands that read no data.
// On a usage error returns false with the complaint in `error`.
bool parseCommandArgs(int argc, char** argv, bool acceptPassword, OperandCount operands,
                      CommandArgs& args, std::string& error);

// Asks for the password when -p came alone. False when none could be read.
bool obtainPassword(CommandArgs& args, std::string& error);

// Parses, prints the complaint with the command's usage line, and asks for
// the password: what every reading command does first. False after a usage
// error has been printed.
bool prepareCommand(const char* usage, int argc, char** argv, bool acceptPassword,
                    OperandCount operands, CommandArgs& args);

}  // namespace kelpack

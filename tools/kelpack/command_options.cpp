/*
 * Turns a command's arguments into a CommandArgs and obtains the password, given or typed.
 * prepareCommand runs the steps in order: parseCommandArgs fills the operands, code page and
 * password, a prompt that would compete with the archive for standard input is refused, and
 * obtainPassword asks if -p came alone. Those two hand their complaint back in `error`, and
 * prepareCommand prints it.
 */
#include "command_options.h"

#include <cstdio>
#include <cstring>

#include "archive/reader_state.h"
#include "archive_file.h"
#include "password_prompt.h"

namespace kelpack {

// The commands keep their CommandArgs as a local, so this runs on each of their returns, the early
// ones included.
CommandArgs::~CommandArgs() { wipeSecret(password); }

// Reading starts at argv[0], so the caller must pass argv from the first argument after the
// command's name; a name left in front would become an operand and end the options.
bool parseCommandArgs(int argc, char** argv, bool acceptPassword, OperandCount operands,
                      CommandArgs& args, std::string& error)
{
    bool optionsEnded = false;
    bool passwordSeen = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" and an empty argument count as operands, not options.
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            args.operands.emplace_back(arg);
            // Options come before the archive: whatever follows it is an
            // operand, a name that starts with '-' included.
            optionsEnded = true;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (std::strncmp(arg, "-cp", 3) == 0) {
            if (!parseCodePageOption(arg, args.codePage, error))
                return false;
        } else if (acceptPassword && arg[1] == 'p') {
            if (passwordSeen) {
                error = "-p given more than once";
                return false;
            }
            passwordSeen = true;
            // "-p" leaves the password empty and sets askPassword; "-pabc" gives "abc" and no
            // prompt.
            args.askPassword = arg[2] == '\0';
            args.password = arg + 2;
            if (args.password.size() > rar::kMaxPasswordLength) {
                error = "the password is longer than " + std::to_string(rar::kMaxPasswordLength) +
                        " characters";
                return false;
            }
        } else {
            // Echo only the option letter: the argument may be a mistyped
            // password.
            error = std::string("unknown option -") + arg[1];
            return false;
        }
    }
    if (args.operands.size() < operands.least) {
        error = "too few arguments";
        return false;
    }
    if (args.operands.size() > operands.most) {
        error = "too many arguments";
        return false;
    }
    return true;
}

bool obtainPassword(CommandArgs& args, std::string& error)
{
    if (!args.askPassword)
        return true;
    if (!promptPassword("Password: ", args.password)) {
        error = "no password was entered";
        return false;
    }
    // parseCommandArgs saw only the empty password of a bare -p, so the typed one needs its own
    // length check.
    if (args.password.size() > rar::kMaxPasswordLength) {
        error = "the password is longer than " + std::to_string(rar::kMaxPasswordLength) +
                " characters";
        return false;
    }
    return true;
}

// `operands.least` must be 1 or more, because operands[0] is read below without another check.
bool prepareCommand(const char* usage, int argc, char** argv, bool acceptPassword,
                    OperandCount operands, CommandArgs& args)
{
    std::string error;
    if (!parseCommandArgs(argc, argv, acceptPassword, operands, args, error)) {
        std::fprintf(stderr, "kelpack: %s\nusage: %s\n", error.c_str(), usage);
        return false;
    }
    // Both would read standard input.
    if (args.askPassword && args.operands[0] == kStandardStream) {
        std::fprintf(stderr,
                     "kelpack: cannot ask for the password while the archive comes from "
                     "standard input; give it as -pPASSWORD\nusage: %s\n",
                     usage);
        return false;
    }
    if (!obtainPassword(args, error)) {
        std::fprintf(stderr, "kelpack: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace kelpack

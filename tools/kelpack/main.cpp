// kelpack: the command-line tool for the installer's archives. main answers
// --help and --version and otherwise picks the command by its letter; every
// command lives in its own file.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "host_path.h"

namespace {

// Also printed after an unknown command, and on standard error when no command is given.
const char kUsage[] =
    "usage: kelpack COMMAND [OPTIONS] ARCHIVE [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  l ARCHIVE                        list the entries\n"
    "  t [-p[PASSWORD]] ARCHIVE         test every entry\n"
    "  x [-p[PASSWORD]] ARCHIVE [DIR [NAME...]]\n"
    "                                   extract below DIR (default: .) every entry, or\n"
    "                                   those NAME matches (* and ? wildcards; a folder\n"
    "                                   with all below it)\n"
    "  p [-p[PASSWORD]] ARCHIVE NAME    write one entry to standard output\n"
    "  a [OPTIONS] ARCHIVE PATH...      create an archive\n"
    "\n"
    "ARCHIVE - reads the archive from standard input (l, t, x, p).\n"
    "-p alone asks for the password without echo. -cpN: the Windows code page\n"
    "of the archive's names (default 1251; 874, 1250 to 1254, 1256, 1257), for\n"
    "every command. Options come before ARCHIVE;\n"
    "-- ends them early. --help and --version work anywhere before a --.\n"
    "exit status: 0 success, 1 data error (damaged archive, CRC mismatch, a NAME\n"
    "that matched nothing; for a: paths skipped with a warning), 2 usage or I/O\n"
    "error\n";

#ifndef KELPACK_VERSION
#error "KELPACK_VERSION must give the program's version"
#endif
const char kVersion[] =
    "kelpack " KELPACK_VERSION " (RAR 2.0 archives: solid, methods 0 to 5, encryption)\n";

// --help or --version anywhere among the arguments, up to a "--" after
// which every word is a path or a name. Null when neither is there.
const char* standingAnswer(int argc, char** argv)
{
    // Starts at 1 to skip the program's name. In "x -- a.rar --help" the scan stops at the "--",
    // so the last word stays a name and the command runs.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return nullptr;
        if (std::strcmp(argv[i], "--help") == 0)
            return kUsage;
        if (std::strcmp(argv[i], "--version") == 0)
            return kVersion;
    }
    return nullptr;
}

// Ties a command's letter to its function, which takes the arguments after the letter and returns
// the exit status.
struct Command {
    const char* letter;
    int (*run)(int, char**);
};

const Command kCommands[] = {
    {"l", kelpack::listCommand},  {"t", kelpack::testCommand}, {"x", kelpack::extractCommand},
    {"p", kelpack::printCommand}, {"a", kelpack::addCommand},
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = kelpack::utf8Arguments(argc, argv);
    // These pointers lead into the strings of arguments, which must therefore neither change in
    // number nor go away while a command runs. The list has argc strings in either build of
    // utf8Arguments, so argc still fits the new argv.
    std::vector<char*> utf8Argv;
    for (std::string& argument : arguments)
        utf8Argv.push_back(argument.data());
    // Keeps the usual promise that argv[argc] is null.
    utf8Argv.push_back(nullptr);
    argv = utf8Argv.data();

    // Must come before argv[1] is used as a name: without a command that slot is null and strcmp
    // could not take it.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kelpack::kExitUsageOrIo;
    }
    const char* name = argv[1];
    // Asked before the command is looked up, so "x a.rar --help" prints the usage and extracts
    // nothing.
    if (const char* answer = standingAnswer(argc, argv)) {
        std::fputs(answer, stdout);
        return kelpack::kExitOk;
    }
    // Unlike --help, -h counts only as the first word; after a command letter it is left to that
    // command.
    if (std::strcmp(name, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return kelpack::kExitOk;
    }
    // The whole word must match, so "list" is not taken for "l". For "kelpack x a.rar out" argc is
    // 4, and the command gets 2 arguments: "a.rar" and "out".
    for (const Command& command : kCommands) {
        if (std::strcmp(name, command.letter) == 0)
            return command.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "kelpack: unknown command '%s'\n\n%s", name, kUsage);
    return kelpack::kExitUsageOrIo;
}

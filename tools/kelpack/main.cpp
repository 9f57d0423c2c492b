// kelpack: the command-line tool for the installer's archives. main only
// picks the command by its letter; every command lives in its own file.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "host_path.h"

namespace {

const char kUsage[] =
    "usage: kelpack COMMAND [OPTIONS] ARCHIVE [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  l ARCHIVE                       list the entries\n"
    "  t [-p[PASSWORD]] ARCHIVE        test every entry\n"
    "  x [-p[PASSWORD]] ARCHIVE [DIR]  extract everything below DIR (default: .)\n"
    "  p [-p[PASSWORD]] ARCHIVE NAME   write one entry to standard output\n"
    "  a [OPTIONS] ARCHIVE PATH...     create an archive\n"
    "\n"
    "-p alone asks for the password without echo.\n"
    "exit status: 0 success, 1 data error, 2 usage or I/O error\n";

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
    std::vector<char*> utf8Argv;
    for (std::string& argument : arguments)
        utf8Argv.push_back(argument.data());
    utf8Argv.push_back(nullptr);
    argv = utf8Argv.data();

    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kelpack::kExitUsageOrIo;
    }
    const char* name = argv[1];
    if (std::strcmp(name, "-h") == 0 || std::strcmp(name, "--help") == 0) {
        std::fputs(kUsage, stdout);
        return kelpack::kExitOk;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(name, command.letter) == 0)
            return command.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "kelpack: unknown command '%s'\n\n%s", name, kUsage);
    return kelpack::kExitUsageOrIo;
}

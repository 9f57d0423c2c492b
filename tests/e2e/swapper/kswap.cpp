// kswap.exe FOLDER: moves FOLDER aside and back on command, for a test that
// plays a local user who swaps a folder of a program's with a link. The
// renames go through the system, as any program of that user's would make
// them, and so within its sharing rules: a folder that the program under
// attack holds without sharing deletion cannot be moved. (Wine cannot make
// links, and renaming one moves the folder it points to, so the test puts
// the link into the vacant name itself.)
//
// Commands, one per line on standard input, each answered on standard
// output: "aside" moves FOLDER to FOLDER.real ("ok", or "refused" when the
// system will not), "back" moves it back ("ok" or "refused"), "quit" ends.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kswap FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string aside = folder + ".real";
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        bool moved;
        if (std::strcmp(line, "aside") == 0)
            moved = MoveFileExA(folder.c_str(), aside.c_str(), 0) != FALSE;
        else if (std::strcmp(line, "back") == 0)
            moved = MoveFileExA(aside.c_str(), folder.c_str(), 0) != FALSE;
        else
            break;
        std::printf("%s\n", moved ? "ok" : "refused");
        std::fflush(stdout);
    }
    return 0;
}

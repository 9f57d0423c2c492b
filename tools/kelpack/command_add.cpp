#include <cstdio>

#include "commands.h"

namespace kelpack {

// Replaced by the archive writer when it lands.
int addCommand(int, char**)
{
    std::fprintf(stderr, "kelpack: the 'a' command is not available in this build\n");
    return kExitUsageOrIo;
}

}  // namespace kelpack

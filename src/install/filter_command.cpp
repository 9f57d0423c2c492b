/*
 * Builds the regsvr32 command line in two stages, first the program's path and then the quoted
 * line around it, and either succeeds whole or leaves both buffers empty.
 */
#include "install/filter_command.h"

#include "install/bounded_path.h"

namespace filtercommand {

bool composeRegistration(char* program, std::size_t programCapacity, char* command,
                         const char* systemDirectory, const char* filterPath)
{
    // Cleared first, because a failing compose below empties only program before the early return.
    command[0] = '\0';
    if (!installpath::compose(program, programCapacity, systemDirectory, "\\regsvr32.exe"))
        return false;
    const bool fits = installpath::compose(command, kCommandSize, "\"", program, "\" /s \"") &&
                      installpath::append(command, kCommandSize, filterPath) &&
                      installpath::append(command, kCommandSize, "\"");
    if (!fits) {
        program[0] = '\0';
        command[0] = '\0';
    }
    return fits;
}

}  // namespace filtercommand

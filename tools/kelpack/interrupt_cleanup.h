#pragma once
// One file to remove should the process be ended from outside while it is
// being written: Ctrl-C, a hang-up, a kill (SIGINT, SIGTERM, SIGHUP and the
// other signals that end a process by default; on Windows the console's
// Ctrl-C, Ctrl-Break and close events). The handler removes the file and
// then lets the signal end the process as it would have.

#include <filesystem>

namespace kelpack {

// Removes `path` if an ending signal arrives, until disarmed. One file at a
// time; arming again replaces it.
void removeOnInterrupt(const std::filesystem::path& path);
void keepOnInterrupt();

}  // namespace kelpack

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

// Holds the ending signals back while it lives, so that a file can be
// created and armed for removal with no moment between the two; they are
// taken when it ends. (The console's events on Windows need no holding:
// their handler runs on a thread of its own and sees the file armed or not.)
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace kelpack

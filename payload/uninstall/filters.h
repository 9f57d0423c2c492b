// Filter unregistration through the system's regsvr32.
#pragma once

#include <string>

// Runs "<system directory>\regsvr32.exe /u /s "<filterPath>"" in the system
// directory and waits for it (at most 30 seconds). Returns true when it ran
// and reported success (exit code 0).
bool unregisterFilter(const std::string& filterPath);

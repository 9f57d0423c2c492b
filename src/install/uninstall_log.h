#pragma once
// The one writer of "Uninstall.ini", the log from which the product's
// uninstaller undoes an installation. The file is the only state: each
// append reads the section's "count", adds one, and writes the new count and
// the numbered line through the profile calls.

#include "install/bounded_path.h"

class UninstallLog {
public:
    // constexpr: the program's one log is constant-initialised, so it exists
    // before every object that is built at start-up (the module table among
    // them), and its construction does nothing observable.
    constexpr UninstallLog() : logPath{} {}

    // Starts a fresh log in `directory` (which ends in a backslash): the log
    // becomes directory + "Uninstall.ini" and an old file of that name is
    // deleted through a handle checked like every file of the run
    // (link_safe_files.h), so that a link planted under that name never
    // leads the deletion elsewhere. Returns false, and leaves the log
    // without a file, when that path does not fit its buffer, or when an old
    // file is there but cannot be deleted that way (a link, a folder, a
    // file outside the held product folder, one that will not go): the new
    // lines would otherwise be added to it.
    bool reset(const char* directory);

    // Adds `text` as the next numbered line of `section`. Returns the result
    // of the last profile write; nothing is written before a reset.
    bool append(const char* text, const char* section);

    const char* path() const { return logPath; }

private:
    char logPath[installpath::kPathSize];
};

extern UninstallLog uninstallLog;

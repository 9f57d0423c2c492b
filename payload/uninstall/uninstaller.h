// The removal itself: what Uninstall.exe does once the user has agreed.
#pragma once

#include "log_reader.h"

#include <string>
#include <vector>

// Reads installDir + "Uninstall.ini" and checks that it is the log of the
// installation in installDir: its first "Dirs" line must name that folder.
LogStatus loadLogFor(const std::string& installDir, UninstallLogContents& contents,
                     std::string& problem);

struct RemovalReport {
    std::vector<std::string> notDeleted;       // files (and the registry entry) that stayed
    std::vector<std::string> stillRegistered;  // filters that regsvr32 could not unregister
    std::vector<std::string> leftAlone;        // log lines outside the product's folders

    bool complete() const
    {
        return notDeleted.empty() && stillRegistered.empty() && leftAlone.empty();
    }
};

// Undoes the installation in installDir as the log records it, in this
// order: unregisters the filters, deletes the files, removes the folders
// that are empty then (deepest first, each once), deletes the uninstall
// registry entry when it names uninstallerPath, and deletes the files that
// the product writes for itself beside the uninstaller (Kelmira.ini, the
// trace of Kelmira.exe) and the log. Every step goes on past a failure. The
// uninstaller's own file is left for self_removal.h.
RemovalReport removeProduct(const std::string& installDir, const std::string& uninstallerPath,
                            const UninstallLogContents& contents);

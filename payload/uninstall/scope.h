// What the uninstaller may touch. setup.exe logs only paths in the product's
// folder and its shortcuts, so a log line anywhere else did not come from it
// (an edited or foreign log) and is left alone. No platform header: the
// folders come from shell_folders.h.
#pragma once

#include <string>
#include <vector>

struct RemovalScope {
    std::string installDir;                   // the uninstaller's folder, ends in '\'
    std::vector<std::string> shortcutFolders; // "<Programs>\Kelmira\", per user and for all users
    std::vector<std::string> desktopFolders;  // "<Desktop>\", per user and for all users
};

// A "Files" line: inside installDir, a ".lnk" file directly in a shortcut
// folder, or "Kelmira.lnk" directly in a desktop folder.
bool mayDeleteFile(const RemovalScope& scope, const std::string& path);

// A "Dirs" line: installDir itself or a folder inside it, or a shortcut
// folder itself.
bool mayRemoveFolder(const RemovalScope& scope, const std::string& path);

// A "Filters" line: a ".ax" file inside installDir.
bool mayUnregisterFilter(const RemovalScope& scope, const std::string& path);

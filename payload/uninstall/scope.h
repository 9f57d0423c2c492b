// What the uninstaller may touch. setup.exe logs only paths in the product's
// folder and the shortcuts it makes for the current user, so a log line
// anywhere else did not come from it (an edited or foreign log) and is left
// alone. No platform header: the folders come from shell_folders.h.
#pragma once

#include <string>

struct RemovalScope {
    std::string installDir;      // the uninstaller's folder, ends in '\'
    std::string programsFolder;  // the current user's Programs menu, ends in '\'; empty if unknown
    std::string desktopFolder;   // the current user's desktop folder, ends in '\'; empty if unknown

    // Where the three folders really are, links they pass through resolved
    // (file_ops.h, realFolderPath), each ending in '\'; empty when unknown.
    std::string realInstallDir;
    std::string realProgramsFolder;
    std::string realDesktopFolder;
};

// "<Programs>\Kelmira\": the folder of setup.exe's Programs-menu shortcuts;
// empty when the Programs menu is unknown.
std::string shortcutFolder(const RemovalScope& scope);

// A "Files" line: inside installDir, one of the shortcuts that setup.exe
// makes in the shortcut folder (Kelmira.lnk, Uninstall.lnk, GraphEdit.lnk),
// or Kelmira.lnk directly on the desktop.
bool mayDeleteFile(const RemovalScope& scope, const std::string& path);

// A "Dirs" line: installDir itself or a folder inside it, or the shortcut
// folder itself.
bool mayRemoveFolder(const RemovalScope& scope, const std::string& path);

// A "Filters" line: one of the filters that setup.exe registers,
// Filters\mpgdec.ax, Filters\mlcom.ax and Filters\thsource.ax in installDir.
bool mayUnregisterFilter(const RemovalScope& scope, const std::string& path);

// Where a path in scope must really be for the uninstaller to act on it: the
// real path of the folder it lies in (installDir, the Programs menu or the
// desktop) followed by the rest of the path. A file or folder whose handle
// shows another final path was reached through a link and is left alone.
// Empty for a path outside those folders or when their real path is unknown.
std::string expectedRealPath(const RemovalScope& scope, const std::string& path);

// The folder of the scope that path lies in (or is), with its real path:
// what the file steps hold from (file_ops.h). False outside them, or when
// that folder's real path is unknown.
bool scopeFolderOf(const RemovalScope& scope, const std::string& path, std::string& top,
                   std::string& realTop);

#include "shell_folders.h"

#include "file_ops.h"

#include <windows.h>
#include <shlobj.h>

namespace {

bool shellFolder(int folderId, std::string& path)
{
    char buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, buffer, folderId, FALSE) || buffer[0] == '\0') {
        return false;
    }
    path = longForm(buffer);
    if (path.back() != '\\') {
        path += '\\';
    }
    return true;
}

}  // namespace

RemovalScope currentScope(const std::string& installDir)
{
    RemovalScope scope;
    scope.installDir = installDir;
    scope.realInstallDir = realFolderPath(installDir);
    // The current user's folders only: setup.exe makes its shortcuts there,
    // and a shortcut in the all-users folders is somebody else's.
    if (shellFolder(CSIDL_PROGRAMS, scope.programsFolder)) {
        scope.realProgramsFolder = realFolderPath(scope.programsFolder);
    }
    if (shellFolder(CSIDL_DESKTOPDIRECTORY, scope.desktopFolder)) {
        scope.realDesktopFolder = realFolderPath(scope.desktopFolder);
    }
    return scope;
}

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

} // namespace

RemovalScope currentScope(const std::string& installDir)
{
    RemovalScope scope;
    scope.installDir = installDir;
    std::string folder;
    for (int id : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
        if (shellFolder(id, folder)) {
            scope.shortcutFolders.push_back(folder + "Kelmira\\");
        }
    }
    for (int id : {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY}) {
        if (shellFolder(id, folder)) {
            scope.desktopFolders.push_back(folder);
        }
    }
    return scope;
}

#include "file_ops.h"

#include "path_rules.h"

#include <windows.h>

std::string longForm(const std::string& path)
{
    char buffer[MAX_PATH] = {};
    const DWORD length = GetLongPathNameA(path.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return path;
    }
    std::string result = buffer;
    if (!path.empty() && path.back() == '\\' && result.back() != '\\') {
        result += '\\';
    }
    return result;
}

bool passesThroughLink(const std::string& root, const std::string& path)
{
    std::string current = path_rules::withoutTrailingBackslash(path);
    const std::string top = path_rules::withoutTrailingBackslash(root);
    while (path_rules::isInside(current, top)) {
        const DWORD attributes = GetFileAttributesA(current.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return true;
        }
        current = current.substr(0, current.find_last_of('\\'));
    }
    return false;
}

DeleteOutcome deleteFileAt(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                   ? DeleteOutcome::absent
                   : DeleteOutcome::failed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return DeleteOutcome::failed; // logged as a file, but a folder stands there
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return DeleteFileA(path.c_str()) ? DeleteOutcome::deleted : DeleteOutcome::failed;
}

bool removeEmptyFolder(const std::string& path)
{
    if (RemoveDirectoryA(path.c_str())) {
        return true;
    }
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

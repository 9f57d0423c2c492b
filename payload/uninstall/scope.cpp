#include "scope.h"

#include "path_rules.h"

using namespace path_rules;

namespace {

bool isDirectlyIn(const std::string& path, const std::string& folder)
{
    return isInside(path, folder) &&
           samePath(path.substr(0, path.size() - fileNameOf(path).size()), folder);
}

} // namespace

bool mayDeleteFile(const RemovalScope& scope, const std::string& path)
{
    if (!isPlainAbsolutePath(path) || path.back() == '\\') {
        return false;
    }
    if (isInside(path, scope.installDir)) {
        return true;
    }
    for (const std::string& folder : scope.shortcutFolders) {
        if (isDirectlyIn(path, folder) && endsWithNoCase(path, ".lnk")) {
            return true;
        }
    }
    for (const std::string& folder : scope.desktopFolders) {
        if (isDirectlyIn(path, folder) && samePath(fileNameOf(path), "Kelmira.lnk")) {
            return true;
        }
    }
    return false;
}

bool mayRemoveFolder(const RemovalScope& scope, const std::string& path)
{
    if (!isPlainAbsolutePath(path)) {
        return false;
    }
    if (samePath(path, scope.installDir) || isInside(path, scope.installDir)) {
        return true;
    }
    for (const std::string& folder : scope.shortcutFolders) {
        if (samePath(path, folder)) {
            return true;
        }
    }
    return false;
}

bool mayUnregisterFilter(const RemovalScope& scope, const std::string& path)
{
    return isPlainAbsolutePath(path) && isInside(path, scope.installDir) &&
           endsWithNoCase(path, ".ax");
}

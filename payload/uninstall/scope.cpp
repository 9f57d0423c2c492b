/*
 * Decides which logged paths the uninstaller may touch, and maps a path in scope to where it
 * should really lie. The may... functions answer permission from text alone, while scopeFolderOf
 * and expectedRealPath only locate a path and grant nothing. The scope's folders are expected to
 * end with a backslash, since names are appended to them directly.
 */
#include "scope.h"

#include "path_rules.h"

#include <initializer_list>
#include <utility>

using namespace path_rules;

namespace {

// Cuts the file name off and compares what is left with folder, so a file in a subfolder does not
// match.
bool isDirectlyIn(const std::string& path, const std::string& folder)
{
    return isInside(path, folder) &&
           samePath(path.substr(0, path.size() - fileNameOf(path).size()), folder);
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (samePath(name, candidate)) {
            return true;
        }
    }
    return false;
}

// The rest of path below folder, or false when path is not folder or inside it.
bool restBelow(const std::string& path, const std::string& folder, std::string& rest)
{
    if (folder.empty()) {
        return false;
    }
    // The folder itself counts as a match with an empty rest.
    if (samePath(path, folder)) {
        rest.clear();
        return true;
    }
    if (!isInside(path, folder)) {
        return false;
    }
    const std::string prefix = withoutTrailingBackslash(folder);
    // Skips the separator too, so "C:\App\x\y" below "C:\App\" leaves "x\y". A drive root's prefix
    // still has its backslash, hence the 0.
    rest = path.substr(prefix.size() + (prefix.back() == '\\' ? 0 : 1));
    return true;
}

}  // namespace

std::string shortcutFolder(const RemovalScope& scope)
{
    return scope.programsFolder.empty() ? std::string() : scope.programsFolder + "Kelmira\\";
}

bool mayDeleteFile(const RemovalScope& scope, const std::string& path)
{
    // The plain path check must come first: it refuses an empty path, on which back() would be
    // undefined.
    if (!isPlainAbsolutePath(path) || path.back() == '\\') {
        return false;
    }
    if (isInside(path, scope.installDir)) {
        return true;
    }
    const std::string shortcuts = shortcutFolder(scope);
    if (!shortcuts.empty() && isDirectlyIn(path, shortcuts) &&
        isOneOf(fileNameOf(path), {"Kelmira.lnk", "Uninstall.lnk", "GraphEdit.lnk"})) {
        return true;
    }
    // On the desktop, which holds the user's own files, one shortcut name directly in the folder
    // is all that is allowed.
    return !scope.desktopFolder.empty() && isDirectlyIn(path, scope.desktopFolder) &&
           samePath(fileNameOf(path), "Kelmira.lnk");
}

bool mayRemoveFolder(const RemovalScope& scope, const std::string& path)
{
    if (!isPlainAbsolutePath(path)) {
        return false;
    }
    if (samePath(path, scope.installDir) || isInside(path, scope.installDir)) {
        return true;
    }
    const std::string shortcuts = shortcutFolder(scope);
    // Only the product's own shortcut folder qualifies, never the programs folder that holds it.
    return !shortcuts.empty() && samePath(path, shortcuts);
}

bool mayUnregisterFilter(const RemovalScope& scope, const std::string& path)
{
    if (!isPlainAbsolutePath(path)) {
        return false;
    }
    for (const char* name : {"mpgdec.ax", "mlcom.ax", "thsource.ax"}) {
        if (samePath(path, scope.installDir + "Filters\\" + name)) {
            return true;
        }
    }
    return false;
}

namespace {

// The scope's folder that path lies in (or is): the folder, its real path
// and the rest of path below it; no folder outside them.
struct Placed {
    // Both pointers refer to strings inside the scope, which must outlive this object. Null means
    // that no folder matched.
    const std::string* folder = nullptr;
    const std::string* realFolder = nullptr;
    std::string rest;
};

Placed placeInScope(const RemovalScope& scope, const std::string& path)
{
    const std::pair<const std::string*, const std::string*> folders[] = {
        {&scope.installDir, &scope.realInstallDir},
        {&scope.programsFolder, &scope.realProgramsFolder},
        {&scope.desktopFolder, &scope.realDesktopFolder},
    };
    Placed placed;
    // The first match wins, so the install folder takes precedence if the folders overlap.
    for (const auto& folder : folders) {
        if (restBelow(path, *folder.first, placed.rest)) {
            placed.folder = folder.first;
            placed.realFolder = folder.second;
            break;
        }
    }
    return placed;
}

}  // namespace

bool scopeFolderOf(const RemovalScope& scope, const std::string& path, std::string& top,
                   std::string& realTop)
{
    const Placed placed = placeInScope(scope, path);
    // An empty real path is treated like a path out of scope, and top and realTop stay unchanged.
    if (placed.folder == nullptr || placed.realFolder->empty()) {
        return false;
    }
    top = *placed.folder;
    realTop = *placed.realFolder;
    return true;
}

std::string expectedRealPath(const RemovalScope& scope, const std::string& path)
{
    const Placed placed = placeInScope(scope, path);
    if (placed.folder == nullptr || placed.realFolder->empty()) {
        return std::string();
    }
    // With installDir "C:\App\" and real path "D:\Real\", "C:\App\Filters\a.ax" becomes
    // "D:\Real\Filters\a.ax". An empty result means that there is no location to compare with.
    return *placed.realFolder + placed.rest;
}

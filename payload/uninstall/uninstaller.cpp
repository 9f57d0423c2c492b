#include "uninstaller.h"

#include "file_ops.h"
#include "filters.h"
#include "path_rules.h"
#include "registry_entry.h"
#include "scope.h"
#include "shell_folders.h"

#include <windows.h>

#include <algorithm>

using path_rules::samePath;

namespace {

void addOnce(std::vector<std::string>& list, const std::string& path)
{
    if (std::none_of(list.begin(), list.end(),
                     [&](const std::string& kept) { return samePath(kept, path); })) {
        list.push_back(path);
    }
}

// The folder from which a junction or symbolic link would lead a deletion
// astray: the product folder for its own paths; for a shortcut, the shell
// folder that holds it (the user's Programs menu or desktop may well be
// links themselves: that is the user's own arrangement, not ours to doubt).
bool reachedThroughLink(const RemovalScope& scope, const std::string& path)
{
    if (samePath(path, scope.installDir) || path_rules::isInside(path, scope.installDir)) {
        return passesThroughLink(scope.installDir, path);
    }
    for (const std::string& folder : scope.shortcutFolders) {
        if (samePath(path, folder) || path_rules::isInside(path, folder)) {
            const std::string trimmed = path_rules::withoutTrailingBackslash(folder);
            return passesThroughLink(trimmed.substr(0, trimmed.find_last_of('\\') + 1), path);
        }
    }
    for (const std::string& folder : scope.desktopFolders) {
        if (path_rules::isInside(path, folder)) {
            return passesThroughLink(folder, path);
        }
    }
    return true; // outside every folder of ours: never reached
}

void unregisterFilters(const RemovalScope& scope, const std::vector<std::string>& filters,
                       RemovalReport& report)
{
    std::vector<std::string> done;
    for (const std::string& line : filters) {
        const std::string path = longForm(line);
        if (!mayUnregisterFilter(scope, path) || reachedThroughLink(scope, path)) {
            addOnce(report.leftAlone, line);
            continue;
        }
        if (std::any_of(done.begin(), done.end(),
                        [&](const std::string& d) { return samePath(d, path); })) {
            continue;
        }
        done.push_back(path);
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            continue; // the file is gone, and regsvr32 could not load it anyway
        }
        if (!unregisterFilter(path)) {
            addOnce(report.stillRegistered, path);
        }
    }
}

void deleteFiles(const RemovalScope& scope, const std::string& uninstallerPath,
                 const std::vector<std::string>& files, RemovalReport& report)
{
    for (const std::string& line : files) {
        const std::string path = longForm(line);
        if (!mayDeleteFile(scope, path) || reachedThroughLink(scope, path)) {
            addOnce(report.leftAlone, line);
            continue;
        }
        if (samePath(path, uninstallerPath)) {
            continue; // self_removal.h takes care of it after the end
        }
        if (deleteFileAt(path) == DeleteOutcome::failed) {
            addOnce(report.notDeleted, path);
        }
    }
}

void removeFolders(const RemovalScope& scope, const std::vector<std::string>& dirs,
                   RemovalReport& report)
{
    std::vector<std::string> ours;
    for (const std::string& line : dirs) {
        const std::string path = longForm(line);
        if (!mayRemoveFolder(scope, path) || reachedThroughLink(scope, path)) {
            addOnce(report.leftAlone, line);
            continue;
        }
        ours.push_back(path);
    }
    // A folder that still holds something (the product folder holds this
    // program until it ends) stays; that is not a failure.
    for (const std::string& folder : path_rules::deepestFirst(ours)) {
        removeEmptyFolder(path_rules::withoutTrailingBackslash(folder));
    }
}

void deleteOwnFiles(const std::string& installDir, RemovalReport& report)
{
    for (const char* name : {"Kelmira.ini", "Kelmira.trace.txt", "Kelmira.trace.part",
                             "Uninstall.ini"}) {
        const std::string path = installDir + name;
        if (deleteFileAt(path) == DeleteOutcome::failed) {
            addOnce(report.notDeleted, path);
        }
    }
}

} // namespace

LogStatus loadLogFor(const std::string& installDir, UninstallLogContents& contents,
                     std::string& problem)
{
    const LogStatus status = readUninstallLog(installDir + "Uninstall.ini", contents, problem);
    if (status != LogStatus::ok) {
        return status;
    }
    if (!samePath(longForm(contents.dirs.front()), installDir)) {
        problem = "it is the log of " + contents.dirs.front() + ", not of this folder";
        contents = UninstallLogContents();
        return LogStatus::damaged;
    }
    return LogStatus::ok;
}

RemovalReport removeProduct(const std::string& installDir, const std::string& uninstallerPath,
                            const UninstallLogContents& contents)
{
    const RemovalScope scope = currentScope(installDir);
    RemovalReport report;
    unregisterFilters(scope, contents.filters, report);
    deleteFiles(scope, uninstallerPath, contents.files, report);
    removeFolders(scope, contents.dirs, report);
    const EntryOutcome entry = removeUninstallEntry(uninstallerPath);
    if (entry == EntryOutcome::failed) {
        report.notDeleted.push_back(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelmira");
    }
    deleteOwnFiles(installDir, report);
    return report;
}

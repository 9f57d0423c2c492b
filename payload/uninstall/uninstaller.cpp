/*
 * Checks that an uninstall log belongs to the folder it was read from, then undoes what the log
 * lists. Each logged path is brought to long form, tested against the scope built by currentScope,
 * and acted on only through calls that are given both the folder's path and its real path. What
 * could not be done collects in one RemovalReport. removeProduct does not check the log's origin
 * itself, so loadLogFor has to have accepted the contents for the same folder first.
 */
#include "uninstaller.h"

#include "file_ops.h"
#include "filters.h"
#include "path_rules.h"
#include "registry_entry.h"
#include "scope.h"
#include "shell_folders.h"

using path_rules::samePath;

namespace {

// A list of the report that takes each path once, in constant time per path.
class ReportList {
public:
    explicit ReportList(std::vector<std::string>& list) : list_(list) {}

    void add(const std::string& path)
    {
        if (seen_.insert(path)) {
            list_.push_back(path);
        }
    }

private:
    std::vector<std::string>& list_;
    path_rules::PathSet seen_;
};

// The members write straight into the report's vectors, so the report has to stay alive and in
// place while steps still add to it. One leftAlone serves every step, so a path refused as both a
// file and a folder is listed once.
struct Lists {
    explicit Lists(RemovalReport& report)
        : notDeleted(report.notDeleted), stillRegistered(report.stillRegistered),
          leftAlone(report.leftAlone)
    {}
    ReportList notDeleted;
    ReportList stillRegistered;
    ReportList leftAlone;
};

void unregisterFilters(const RemovalScope& scope, const std::vector<std::string>& filters,
                       Lists& lists)
{
    // Takes only paths that passed the scope check, so a filter logged twice is unregistered once.
    path_rules::PathSet done;
    for (const std::string& line : filters) {
        const std::string path = longForm(line);
        if (!mayUnregisterFilter(scope, path)) {
            lists.leftAlone.add(line);
            continue;
        }
        if (!done.insert(path)) {
            continue;
        }
        // Held while regsvr32 loads it: the file it loads is the one checked.
        const HeldFile filter(scope.installDir, scope.realInstallDir, path);
        if (filter.outcome() == HoldOutcome::absent) {
            continue;  // the file is gone, and regsvr32 could not load it anyway
        }
        if (filter.outcome() == HoldOutcome::elsewhere) {
            lists.leftAlone.add(line);
            continue;
        }
        // The file has to be held before regsvr32 is started on it; a failed hold and a failed
        // unregistration are reported alike.
        if (filter.outcome() != HoldOutcome::held || !unregisterFilter(path)) {
            lists.stillRegistered.add(path);
        }
    }
}

void deleteFiles(const RemovalScope& scope, const std::string& uninstallerPath,
                 const std::vector<std::string>& files, Lists& lists)
{
    for (const std::string& line : files) {
        const std::string path = longForm(line);
        if (!mayDeleteFile(scope, path)) {
            // Refused lines are reported as the log spells them, failures by their long form.
            lists.leftAlone.add(line);
            continue;
        }
        if (samePath(path, uninstallerPath)) {
            continue;  // self_removal.h takes care of it after the end
        }
        std::string top;
        std::string realTop;
        // Without a known real folder there is nothing to check the deletion against, so the file
        // counts as elsewhere and is not touched. Deleted and already absent files need no report.
        const DeleteOutcome outcome = scopeFolderOf(scope, path, top, realTop)
                                          ? deleteFileAt(top, realTop, path)
                                          : DeleteOutcome::elsewhere;
        if (outcome == DeleteOutcome::elsewhere) {
            lists.leftAlone.add(line);
        } else if (outcome == DeleteOutcome::failed) {
            lists.notDeleted.add(path);
        }
    }
}

void removeFolders(const RemovalScope& scope, const std::vector<std::string>& dirs, Lists& lists)
{
    std::vector<std::string> ours;
    for (const std::string& line : dirs) {
        const std::string path = longForm(line);
        if (!mayRemoveFolder(scope, path)) {
            lists.leftAlone.add(line);
            continue;
        }
        ours.push_back(path);
    }
    // A folder that still holds something (the product folder holds this
    // program until it ends) stays; that is not a failure.
    for (const std::string& folder : path_rules::deepestFirst(ours)) {
        const std::string path = path_rules::withoutTrailingBackslash(folder);
        std::string top;
        std::string realTop;
        if (!scopeFolderOf(scope, path, top, realTop) ||
            removeEmptyFolder(top, realTop, path) == DeleteOutcome::elsewhere) {
            lists.leftAlone.add(folder);
        }
    }
}

void deleteOwnFiles(const RemovalScope& scope, Lists& lists)
{
    // These names are fixed here rather than read from the log, so they skip the scope check. The
    // log itself comes last.
    for (const char* name :
         {"Kelmira.ini", "Kelmira.trace.txt", "Kelmira.trace.part", "Uninstall.ini"}) {
        const std::string path = scope.installDir + name;
        const DeleteOutcome outcome = deleteFileAt(scope.installDir, scope.realInstallDir, path);
        if (outcome == DeleteOutcome::elsewhere) {
            lists.leftAlone.add(path);
        } else if (outcome == DeleteOutcome::failed) {
            lists.notDeleted.add(path);
        }
    }
}

}  // namespace

LogStatus loadLogFor(const std::string& installDir, UninstallLogContents& contents,
                     std::string& problem)
{
    const LogStatus status = readUninstallLog(installDir + "Uninstall.ini", contents, problem);
    if (status != LogStatus::ok) {
        return status;
    }
    if (!samePath(longForm(contents.dirs.front()), installDir)) {
        problem = "it is the log of " + contents.dirs.front() + ", not of this folder";
        // Cleared only after the message has used dirs.front(), so the caller is not left with
        // another installation's lists.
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
    Lists lists(report);
    // Filters come first because regsvr32 has to load files that the next step deletes, and
    // folders follow files because only empty ones go.
    unregisterFilters(scope, contents.filters, lists);
    deleteFiles(scope, uninstallerPath, contents.files, lists);
    removeFolders(scope, contents.dirs, lists);
    const EntryOutcome entry = removeUninstallEntry(uninstallerPath);
    if (entry == EntryOutcome::failed) {
        lists.notDeleted.add(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelmira");
    }
    deleteOwnFiles(scope, lists);
    return report;
}

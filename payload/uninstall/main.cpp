// Uninstall.exe of the sample product: undoes an installation as
// "Uninstall.ini" beside it records it (uninstaller.h), then removes itself
// (self_removal.h).
//
// Command line:
//   (none)   asks first, in the language that Kelmira.ini names, and reports
//            the outcome in a message box
//   /S       silent: no question and no message box, for tests and scripts
// Silent runs report through OutputDebugString what stayed and why.
// Exit code: 0 all removed; 1 the user said No; 2 nothing was removed: the
// log is missing or damaged, the uninstaller is in the root folder of a
// drive, or it could not hold its own file; 3 removed, but something stayed
// (a file that could not be deleted, a filter still registered, a log line
// outside the product's folders or one that led through a link).
//
// The helper started by self_removal.h runs this same program with
// "/Cleanup ...".
#include "../common/dll_search.h"
#include "../common/text.h"
#include "file_ops.h"
#include "messages.h"
#include "path_rules.h"
#include "self_removal.h"
#include "uninstaller.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Silent runs show nothing, so they tell a debugger what stayed and why.
void traceList(const char* heading, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        OutputDebugStringA(("Uninstall: " + std::string(heading) + ": " + path + "\n").c_str());
    }
}

// Tells why nothing was removed: in a message box, or to a debugger when
// silent.
void refuse(bool silent, Language language, Refusal refusal, const std::string& path)
{
    if (!silent) {
        reportRefusal(language, refusal, path);
    } else {
        OutputDebugStringA(
            ("Uninstall: refused: " +
             std::string(refusal == Refusal::driveRoot ? "a drive root: " : "own file not held: ") +
             path + "\n")
                .c_str());
    }
}

std::string ownPath()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return "";
    }
    return longForm(path);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    restrictDllSearch();

    const std::string arguments = trimmed(commandLine);
    if (arguments.compare(0, 9, "/Cleanup ") == 0) {
        return runSelfRemovalHelper(arguments);
    }
    const bool silent = lstrcmpiA(arguments.c_str(), "/S") == 0;

    const std::string uninstaller = ownPath();
    if (uninstaller.empty()) {
        return 2;
    }
    const std::string installDir = uninstaller.substr(0, uninstaller.find_last_of('\\') + 1);
    const Language language = productLanguage(installDir);
    // Everything that a log there could name lies "inside" a drive root, the
    // system's files and other programs' included.
    if (path_rules::isDriveRoot(installDir)) {
        refuse(silent, language, Refusal::driveRoot, installDir);
        return 2;
    }
    // Held, shared for reading only, to the end of this process: while the
    // uninstaller runs, nobody can rename its file and put another program in
    // its place, and the helper's copy is read through this same handle.
    // The handle closes as the process ends, and the helper deletes the file
    // only after that.
    HANDLE ownImage = CreateFileA(uninstaller.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ownImage == INVALID_HANDLE_VALUE) {
        refuse(silent, language, Refusal::ownFileBusy, uninstaller);
        return 2;
    }

    UninstallLogContents log;
    std::string problem;
    const LogStatus status = loadLogFor(installDir, log, problem);
    if (status != LogStatus::ok) {
        if (!silent) {
            reportUnusableLog(language, installDir + "Uninstall.ini",
                              status == LogStatus::missing ? std::string() : problem);
        } else {
            OutputDebugStringA(("Uninstall: Uninstall.ini: " + problem + "\n").c_str());
        }
        return 2;
    }
    if (!silent && !confirmRemoval(language)) {
        return 1;
    }

    const RemovalReport report = removeProduct(installDir, uninstaller, log);
    if (!silent) {
        // Before the helper starts: it gives up waiting for us after a minute.
        reportResult(language, report.notDeleted, report.stillRegistered, report.leftAlone);
    } else {
        traceList("not deleted", report.notDeleted);
        traceList("still registered", report.stillRegistered);
        traceList("left alone", report.leftAlone);
    }
    startSelfRemoval(uninstaller, ownImage);
    return report.complete() ? 0 : 3;
}

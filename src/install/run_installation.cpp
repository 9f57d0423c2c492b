#include "install/installation_run.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <string>

#include "archive/listing.h"
#include "install/bounded_path.h"
#include "install/destination_path.h"
#include "install/entry_loop.h"
#include "install/install_entry.h"
#include "install/install_messages.h"
#include "install/link_safe_files.h"
#include "install/product_folder.h"
#include "install/settings_file.h"
#include "install/shell_integration.h"
#include "install/uninstall_log.h"
#include "resources/resource_ids.h"
#include "wizard/message_pump.h"
#include "wizard/setup_state.h"

// Fills `source` from the resource "RARFILE" `id` of the program's own image.
// The resource stays mapped for the life of the process; nothing frees it.
void locateArchive(ArchiveSource& source, int id)
{
    source.base = nullptr;
    source.size = 0;
    source.offset = 0;
    const HRSRC found = FindResourceA(setupState.instance, MAKEINTRESOURCEA(id), "RARFILE");
    if (found == nullptr)
        return;
    const HGLOBAL loaded = LoadResource(setupState.instance, found);
    if (loaded == nullptr)
        return;
    source.size = SizeofResource(setupState.instance, found);
    source.base = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (source.base == nullptr)
        source.size = 0;
}

void advanceProgress(int position)
{
    SendMessageA(GetDlgItem(setupState.pageWindow, IDC_PROGRESS), PBM_SETPOS,
                 static_cast<WPARAM>(position), 0);
    UpdateWindow(setupState.pageWindow);
    pumpMessages();
}

namespace {

const char* const kFixedDirectories[] = {"", "Modules", "Modules\\boot", "Modules\\boot\\24"};

// installDir made absolute and given its backslash; the product folder
// created with its protected access list (or an existing one accepted) and
// held; the log started afresh; the three fixed subdirectories created (they
// inherit the folder's list) and logged. Each refusal shows the
// write-failure message with the path concerned (destination_path.h,
// product_folder.h, uninstall_log.h, link_safe_files.h) and, but for a fixed
// subdirectory's, comes before anything is created, written or logged.
// Returns false when the run ends here (its message shown).
bool prepareDestination()
{
    char* dir = setupState.installDir;
    if (!makeDestinationAbsolute(dir, sizeof setupState.installDir))
        return false;
    if (!installpath::ensureTrailingBackslash(dir, sizeof setupState.installDir))
        return !reportWriteError((std::string(dir) + "\\").c_str());

    char fixed[4][installpath::kPathSize];
    for (int i = 0; i < 4; ++i) {
        if (!installpath::compose(fixed[i], sizeof fixed[i], dir, kFixedDirectories[i]))
            return !reportWriteError((std::string(dir) + kFixedDirectories[i]).c_str());
    }
    if (!productFolder.createOrAccept(dir))
        return !reportWriteError(dir);
    if (!uninstallLog.reset(dir))
        return !reportWriteError((std::string(dir) + "Uninstall.ini").c_str());

    // Creation and logging interleave in this order (fixed[0], the folder
    // itself, exists by now).
    if (!makeCheckedFolder(fixed[1]))
        return !reportWriteError(fixed[1]);
    uninstallLog.append(fixed[0], "Dirs");
    uninstallLog.append(fixed[1], "Dirs");
    uninstallLog.append(fixed[2], "Dirs");
    if (!makeCheckedFolder(fixed[2]))
        return !reportWriteError(fixed[2]);
    uninstallLog.append(fixed[3], "Dirs");
    if (!makeCheckedFolder(fixed[3]))
        return !reportWriteError(fixed[3]);
    return true;
}

// Stop when the settings file was refused.
RunStep completeInstallation(ProgressSteps& progress)
{
    CoInitialize(nullptr);  // once, never uninitialised

    makeShortcut("Kelmira.exe", "Kelmira.lnk", ShortcutPlace::ProgramsMenu, "");
    makeShortcut("Kelmira.exe", "Kelmira.lnk", ShortcutPlace::Desktop, "");
    makeShortcut("Uninstall.exe", "Uninstall.lnk", ShortcutPlace::ProgramsMenu, nullptr);
    makeShortcut("graphedt.exe", "GraphEdit.lnk", ShortcutPlace::ProgramsMenu, nullptr);

    char uninstaller[installpath::kPathSize];
    if (installpath::compose(uninstaller, sizeof uninstaller, setupState.installDir,
                             "Uninstall.exe"))
        writeUninstallEntry("Kelmira", uninstaller);
    progress.step();  // count + 1

    if (setupState.registerDecoderFilters) {
        registerFilter("mpgdec.ax");
        registerFilter("mlcom.ax");
    }
    if (setupState.registerTwinHanSource)
        registerFilter("thsource.ax");
    progress.step();  // count + 2: the bar is full

    return writeSettingsFile();
}

// The product folder stays held until the run is over, whichever way it ends.
struct FolderHeldForTheRun {
    ~FolderHeldForTheRun() { productFolder.release(); }
};

}  // namespace

void runInstallation()
{
    ArchiveEntry* head = nullptr;
    locateArchive(archiveSource, IDR_ARCHIVE);
    const int count = listArchive(archiveSource, &head);

    SendMessageA(GetDlgItem(setupState.pageWindow, IDC_PROGRESS), PBM_SETRANGE, 0,
                 MAKELPARAM(0, static_cast<WORD>(count + 2)));
    pumpMessages();

    ProgressSteps progress;
    const FolderHeldForTheRun held;
    const bool failed =
        !prepareDestination() || installListedEntries(head, progress) == RunStep::Stop;
    // The listing is the run's on every path, a failed one included.
    freeArchiveList(head);
    if (failed)
        return;  // page and pageDone stay: the wizard closes without a further message

    if (!setupState.aborted && completeInstallation(progress) == RunStep::Stop)
        return;  // as above
    setupState.pageDone = true;
    ++setupState.page;
}

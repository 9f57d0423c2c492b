#include "install/install_entry.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "archive/extract.h"
#include "install/entry_name_check.h"
#include "install/install_messages.h"
#include "install/link_safe_files.h"
#include "install/uninstall_log.h"
#include "wizard/module_table.h"
#include "wizard/setup_state.h"

ArchiveSource archiveSource;

EntryStep prepareEntry(bool isDirectory, const char* name, EntryPath& path)
{
    path[0] = '\0';
    if (!shouldInstallEntry(name))
        return EntryStep::Done;  // a module the user turned off: nothing made, nothing logged

    // A name that would leave installDir is damage (or an attack) in the
    // archive, not a file to write: it ends the run like any entry that
    // cannot be extracted.
    if (!installpath::isSafeEntryName(name))
        return reportExtractError() ? EntryStep::StopRun : EntryStep::Done;

    // A path that does not fit is refused whole, never cut or written past
    // its buffer; the message shows it as it would have been.
    if (!installpath::compose(path, sizeof path, setupState.installDir, name)) {
        const std::string tooLong = std::string(setupState.installDir) + name;
        return reportWriteError(tooLong.c_str()) ? EntryStep::StopRun : EntryStep::Done;
    }

    if (isDirectory) {
        // An existing plain folder is fine; one that cannot be made, or is
        // reached through a link, ends the run before it is logged.
        if (!makeCheckedFolder(path))
            return reportWriteError(path) ? EntryStep::StopRun : EntryStep::Done;
        uninstallLog.append(path, "Dirs");
        return EntryStep::Done;
    }
    return EntryStep::NeedsBytes;
}

RunStep finishFileEntry(const EntryPath& path, bool extracted, const std::uint8_t* data,
                        std::uint32_t size)
{
    if (!extracted) {
        reportExtractError();
        return RunStep::Stop;
    }

    // Logged before the file is made: a file that then fails is still named.
    uninstallLog.append(path, "Files");
    // Reached through a link, not a plain file, or not written whole: the
    // same message.
    if (!writeCheckedFile(path, data, size)) {
        reportWriteError(path);
        return RunStep::Stop;
    }
    return RunStep::GoOn;
}

RunStep installEntry(bool isDirectory, const char* name)
{
    EntryPath path;
    const EntryStep step = prepareEntry(isDirectory, name, path);
    if (step != EntryStep::NeedsBytes)
        return step == EntryStep::StopRun ? RunStep::Stop : RunStep::GoOn;
    std::uint8_t* contents = nullptr;
    std::uint32_t size = 0;
    const bool extracted = extractEntry(&contents, &size, name, archiveSource, nullptr) == 1;
    const RunStep next = finishFileEntry(path, extracted, contents, size);
    std::free(contents);
    return next;
}

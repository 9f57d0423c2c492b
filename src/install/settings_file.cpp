#include "install/settings_file.h"

#include <windows.h>

#include "install/bounded_path.h"
#include "install/folder_security.h"
#include "install/install_messages.h"
#include "install/link_safe_files.h"
#include "install/settings_values.h"
#include "wizard/setup_state.h"

RunStep writeSettingsFile()
{
    char path[installpath::kPathSize];
    // A directory too long for the file's path leaves no settings file: the
    // application then starts with its own defaults, which is better than a
    // file written somewhere else.
    if (!installpath::compose(path, sizeof path, setupState.installDir, "Kelmira.ini"))
        return RunStep::GoOn;
    const OwnedDescriptor security = settingsFileSecurity();
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.get(), FALSE};
    const HANDLE file = security ? openCheckedFile(path, &attributes) : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        reportWriteError(path);
        return RunStep::Stop;
    }
    CloseHandle(file);

    const settings::Choices choices{setupState.russian, setupState.deviceIndex,
                                    setupState.bufferSizeMB, setupState.timeshiftInMemory,
                                    setupState.timeshiftFile};
    for (const settings::Value& v : settings::settingsValues(choices))
        WritePrivateProfileStringA(v.section, v.key, v.value.c_str(), path);
    return RunStep::GoOn;
}

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "install/bounded_path.h"
#include "install/shell_integration.h"
#include "install/uninstall_log.h"
#include "wizard/setup_state.h"

namespace {

// installDir in its short (8.3) form, as the links name their targets. When
// the system cannot give one (no short names on the volume, or the directory
// is missing), the long form serves instead: it names the same directory.
void shortInstallDir(char* out)
{
    const DWORD length = GetShortPathNameA(setupState.installDir, out, installpath::kPathSize);
    if (length == 0 || length >= installpath::kPathSize)
        installpath::compose(out, installpath::kPathSize, setupState.installDir);
}

}  // namespace

bool specialFolderPath(ShortcutPlace place, char* path)
{
    path[0] = '\0';
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, static_cast<int>(place), &items)) ||
        items == nullptr)
        return false;
    const BOOL found = SHGetPathFromIDListA(items, path);
    CoTaskMemFree(items);  // the item list is the caller's to free
    if (!found)
        path[0] = '\0';
    return path[0] != '\0';
}

HRESULT createShellLink(const char* targetPath, const char* linkPath, const char* description,
                        const char* arguments)
{
    char workingDirectory[installpath::kPathSize];
    if (!installpath::workingDirectoryOf(workingDirectory, sizeof workingDirectory, targetPath))
        return E_INVALIDARG;

    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkA, reinterpret_cast<void**>(&link));
    if (FAILED(result))
        return result;
    link->SetPath(targetPath);
    link->SetWorkingDirectory(workingDirectory);
    link->SetDescription(description);
    // "No arguments" is the empty text: a null pointer is not a text.
    link->SetArguments(arguments != nullptr ? arguments : "");

    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
        WCHAR widePath[installpath::kPathSize];
        // A path that does not convert whole into the buffer is not saved
        // under a cut or unterminated name.
        if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, installpath::kPathSize) == 0)
            result = E_INVALIDARG;
        else
            result = file->Save(widePath, TRUE);
        file->Release();
    }
    link->Release();
    return result;
}

void makeShortcut(const char* targetFile, const char* linkFile, ShortcutPlace place,
                  const char* arguments)
{
    char target[installpath::kPathSize];
    shortInstallDir(target);
    if (!installpath::append(target, sizeof target, targetFile))
        return;

    // A place that the shell cannot resolve gets no shortcut: a link under
    // an empty folder path would land in the root of the current drive.
    char link[installpath::kPathSize];
    if (!specialFolderPath(place, link))
        return;
    if (place == ShortcutPlace::ProgramsMenu) {
        if (!installpath::append(link, sizeof link, "\\Kelmira\\"))
            return;
        CreateDirectoryA(link, nullptr);  // exists after the first shortcut
        uninstallLog.append(link, "Dirs");
    } else if (!installpath::append(link, sizeof link, "\\")) {
        return;
    }
    if (!installpath::append(link, sizeof link, linkFile))
        return;
    createShellLink(target, link, "", arguments);
    uninstallLog.append(link, "Files");  // logged whether or not it was saved
}

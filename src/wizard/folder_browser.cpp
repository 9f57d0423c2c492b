#include "folder_browser.h"

#include <shlobj.h>

#include "localized_text.h"
#include "setup_state.h"
#include "wizard_text.h"

#include "resources/resource_ids.h"

char browsePath[260];

namespace {

constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;  // 5

bool folderExists(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// "c:\" or "c:": a drive root, which is kept as it is.
bool isDriveRoot(const char* path, size_t length)
{
    return (length == 2 || length == 3) && path[1] == ':' && (length == 2 || path[2] == '\\');
}

// The folder the browser opens on. The field normally holds a destination that
// ends in the product folder, which does not exist before the installation, so
// the text loses its trailing backslash and then climbs to the nearest folder
// that exists. Confirming that folder gives the same destination back.
void setInitialSelection(const char* path)
{
    lstrcpynA(browsePath, path, sizeof browsePath);
    size_t length = lstrlenA(browsePath);
    while (length > 0) {
        if (browsePath[length - 1] == '\\' && !isDriveRoot(browsePath, length)) {
            browsePath[--length] = '\0';
            continue;
        }
        if (isDriveRoot(browsePath, length) || folderExists(browsePath))
            return;
        // Drop the last component and look at its parent.
        while (length > 0 && browsePath[length - 1] != '\\')
            browsePath[--length] = '\0';
    }
}

}  // namespace

bool browseForInstallDir(char* path)
{
    setInitialSelection(path);

    std::wstring title =
        loadStringWide(setupState.russian ? IDS_BROWSE_TITLE_RU : IDS_BROWSE_TITLE_EN);
    if (title.size() > 199)
        title.resize(199);  // the 200-character title buffer

    LPITEMIDLIST drives = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives);

    // Wide browser: the title is Russian text, which the ANSI browser would
    // show through the system code page.
    wchar_t displayName[MAX_PATH] = L"";
    BROWSEINFOW info = {};
    info.hwndOwner = nullptr;
    info.pidlRoot = drives;
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = kBrowseFlags;
    info.lpfn = browseCallback;
    info.lParam = 0;

    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    if (drives != nullptr)
        CoTaskMemFree(drives);
    if (chosen == nullptr)
        return false;

    SHGetPathFromIDListA(chosen, path);
    CoTaskMemFree(chosen);
    appendProductFolder(path, kPathBufferSize);
    return true;
}

int CALLBACK browseCallback(HWND browser, UINT event, LPARAM value, LPARAM data)
{
    switch (event) {
    case BFFM_INITIALIZED: {
        SetWindowTextW(browser, loadStringWide(IDS_BROWSE_CAPTION).c_str());
        const std::wstring selection = widenSystem(browsePath);
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(selection.c_str()));
        break;
    }
    case BFFM_SELCHANGED: {
        if (!SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(value), browsePath))
            browsePath[0] = '\0';
        appendProductFolder(browsePath, sizeof browsePath);
        const std::wstring status = widenSystem(browsePath);
        SendMessageW(browser, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(status.c_str()));
        break;
    }
    default: break;
    }
    return 0;
}

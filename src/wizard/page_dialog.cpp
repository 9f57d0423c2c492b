// The one dialog procedure of all wizard pages: each page's fixed defaults,
// and the few controls that act on their own (language radio buttons, the
// folder browser button, the "In memory" cap).
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "folder_browser.h"
#include "localized_text.h"
#include "module_table.h"
#include "physical_memory.h"
#include "setup_state.h"
#include "wizard.h"
#include "wizard_text.h"

#include "resources/resource_ids.h"

namespace {

constexpr int kNumberTextSize = 100;

// The frame buttons' labels in code page 1251.
const char kNextRussian[] = "\xC4\xE0\xEB\xE5\xE5";                  // Далее
const char kBackRussian[] = "\xC2\xE5\xF0\xED\xF3\xF2\xFC\xF1\xFF";  // Вернуться
const char kCancelRussian[] = "\xCE\xF2\xEC\xE5\xED\xE0";            // Отмена

void initLanguagePage(HWND page)
{
    CheckDlgButton(page, IDC_ENGLISH, setupState.russian ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(page, IDC_RUSSIAN, setupState.russian ? BST_CHECKED : BST_UNCHECKED);
}

void initDestinationPage(HWND page)
{
    CheckDlgButton(page, IDC_REGISTER_DECODERS, BST_CHECKED);
    CheckDlgButton(page, IDC_REGISTER_TWINHAN, BST_CHECKED);
    HWND cards = GetDlgItem(page, IDC_DEVICE_LIST);
    SendMessageW(cards, CB_RESETCONTENT, 0, 0);
    const int firstCard = setupState.russian ? IDS_CARDS_RU : IDS_CARDS_EN;
    for (int card = 0; card < 6; ++card) {
        std::wstring text = loadStringWide(firstCard + card);
        if (text.size() > 199)
            text.resize(199);  // the 200-character buffer
        SendMessageW(cards, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(cards, CB_SETCURSEL, 0, 0);
    SetDlgItemTextA(page, IDC_PATH_EDIT, "c:\\Kelmira\\");
}

void initTimeshiftPage(HWND page)
{
    CheckDlgButton(page, IDC_IN_FILE, BST_CHECKED);
    SetDlgItemTextA(page, IDC_BUFFER_SIZE, "2000");
    SetDlgItemTextA(page, IDC_PATH_EDIT, defaultTimeshiftFile(setupState.installDir).c_str());
}

void initModulesPage(HWND page)
{
    moduleTable.fill(setupState.russian);
    moduleTable.showInList(GetDlgItem(page, IDC_MODULE_LIST));
}

void initPage(HWND page)
{
    switch (setupState.page) {
    case 1: initLanguagePage(page); break;
    case 2: initDestinationPage(page); break;
    case 3: initTimeshiftPage(page); break;
    case 4: initModulesPage(page); break;
    case 6: CheckDlgButton(page, IDC_LAUNCH, BST_CHECKED); break;
    default: break;
    }
}

// Page 1: the frame's buttons follow the radio button at once; `russian`
// itself is only stored by Next.
void relabelFrameButtons(HWND page)
{
    const bool english = IsDlgButtonChecked(page, IDC_ENGLISH) == BST_CHECKED;
    HWND frame = setupState.frameWindow;
    setWindowTextUi(GetDlgItem(frame, IDC_NEXT), english ? "Next" : kNextRussian, !english);
    setWindowTextUi(GetDlgItem(frame, IDC_BACK), english ? "Back" : kBackRussian, !english);
    setWindowTextUi(GetDlgItem(frame, IDC_CANCEL), english ? "Cancel" : kCancelRussian, !english);
}

void browseFromDestinationPage(HWND page)
{
    GetDlgItemTextA(page, IDC_PATH_EDIT, setupState.installDir, kPathBufferSize);
    browseForInstallDir(setupState.installDir);
    SetDlgItemTextA(page, IDC_PATH_EDIT, setupState.installDir);
}

// "In memory": a buffer larger than half the physical memory is cut to half.
void capBufferSizeField(HWND page)
{
    char typed[kNumberTextSize];
    GetDlgItemTextA(page, IDC_BUFFER_SIZE, typed, kNumberTextSize);
    int capped = 0;
    if (capBufferSize(parseDecimal(typed), physicalMemoryMB(), capped)) {
        SetDlgItemTextA(page, IDC_BUFFER_SIZE, std::to_string(capped).c_str());
    }
}

}  // namespace

INT_PTR CALLBACK pageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: initPage(window); return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BROWSE: browseFromDestinationPage(window); return 0;
        case IDC_ENGLISH:
        case IDC_RUSSIAN:
            if (HIWORD(wParam) == BN_CLICKED)
                relabelFrameButtons(window);
            return 1;
        case IDC_IN_MEMORY: capBufferSizeField(window); return 0;
        default: return 0;
        }
    case WM_CLOSE: return 1;
    default: return 0;
    }
}

// The program entry and the page controller: the frame dialog, the page loop,
// and what happens when the wizard ends.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "install/installation_run.h"
#include "resources/resource_ids.h"

#include "dll_search.h"
#include "localized_text.h"
#include "message_pump.h"
#include "module_table.h"
#include "setup_state.h"
#include "wizard.h"
#include "wizard_text.h"

namespace {

constexpr int kFirstPage = 1;
constexpr int kTimeshiftPage = 3;
constexpr int kModulesPage = 4;
constexpr int kExtractingPage = 5;
constexpr int kFinalPage = 6;
constexpr int kLeave = 7;

struct PageTemplates {
    int english;
    int russian;
};

// Indexed by page - 1.
const PageTemplates kPageTemplates[6] = {
    {IDD_LANGUAGE, IDD_LANGUAGE},           {IDD_DESTINATION_EN, IDD_DESTINATION_RU},
    {IDD_TIMESHIFT_EN, IDD_TIMESHIFT_RU},   {IDD_MODULES_EN, IDD_MODULES_RU},
    {IDD_EXTRACTING_EN, IDD_EXTRACTING_RU}, {IDD_FINISH_EN, IDD_FINISH_RU},
};

void showFrameButton(int id, bool visible)
{
    ShowWindow(GetDlgItem(setupState.frameWindow, id), visible ? SW_SHOW : SW_HIDE);
}

// Next: the page's choices go into setupState, read from its controls.
void storePageChoices(HWND page)
{
    switch (setupState.page) {
    case 1: setupState.russian = IsDlgButtonChecked(page, IDC_RUSSIAN) == BST_CHECKED; break;
    case 2:
        GetDlgItemTextA(page, IDC_PATH_EDIT, setupState.installDir, kPathBufferSize);
        setupState.registerDecoderFilters =
            IsDlgButtonChecked(page, IDC_REGISTER_DECODERS) == BST_CHECKED;
        setupState.registerTwinHanSource =
            IsDlgButtonChecked(page, IDC_REGISTER_TWINHAN) == BST_CHECKED;
        setupState.deviceIndex =
            static_cast<int>(SendDlgItemMessageA(page, IDC_DEVICE_LIST, CB_GETCURSEL, 0, 0));
        break;
    case 3: {
        GetDlgItemTextA(page, IDC_PATH_EDIT, setupState.timeshiftFile, kPathBufferSize);
        setupState.timeshiftInMemory = IsDlgButtonChecked(page, IDC_IN_MEMORY) == BST_CHECKED;
        char bufferSize[100];
        GetDlgItemTextA(page, IDC_BUFFER_SIZE, bufferSize, sizeof bufferSize);
        setupState.bufferSizeMB = parseDecimal(bufferSize);
        break;
    }
    case 4: moduleTable.readFromList(GetDlgItem(page, IDC_MODULE_LIST)); break;
    default: break;
    }
}

void onNext()
{
    storePageChoices(setupState.pageWindow);
    ++setupState.page;
    // Card row 0 ("Sky Star 1 Hard mode") has no timeshift page.
    if (setupState.page == kTimeshiftPage && setupState.deviceIndex == 0)
        setupState.page = kModulesPage;
    setupState.pageDone = true;
}

void onBack()
{
    --setupState.page;
    if (setupState.page == kTimeshiftPage && setupState.deviceIndex == 0)
        setupState.page = 2;
    setupState.pageDone = true;
}

// Cancel, OK on the final page, or the close box.
void onLeave(bool readLaunchChoice)
{
    setupState.pageDone = true;
    if (readLaunchChoice && setupState.page == kFinalPage) {
        setupState.launchAfterInstall =
            IsDlgButtonChecked(setupState.pageWindow, IDC_LAUNCH) == BST_CHECKED;
    }
    if (!setupState.aborted)
        setupState.aborted = setupState.page == kExtractingPage;
    setupState.page = kLeave;
}

// Waits for a frame button: pumps messages, sleeping 1 ms when none came.
void waitForPageDone()
{
    do {
        if (!pumpMessages())
            Sleep(1);
    } while (!setupState.pageDone);
}

void reportCancellation()
{
    const std::wstring text =
        loadStringWide(setupState.russian ? IDS_CANCELLED_RU : IDS_CANCELLED_EN);
    showMessage(text, L"Kelmira");
}

// Starts installDir + "Kelmira.exe"; quoted on the command line so that a
// directory with blanks still names that one file. The outcome is not checked.
void launchInstalledApplication()
{
    const std::string program = std::string(setupState.installDir) + "Kelmira.exe";
    const std::string quoted = "\"" + program + "\"";
    std::vector<char> commandLine(quoted.begin(), quoted.end());
    commandLine.push_back('\0');

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

// The check list and the progress bar are common controls. comctl32 is no
// DLL that the system maps from its own directory before a program starts, so
// an import of it would be looked up beside setup.exe first; it is loaded
// here instead, once the search is restricted.
void initCommonControls()
{
    HMODULE comctl32 = loadSystemDll(L"comctl32.dll");
    if (comctl32 == nullptr)
        return;
    typedef BOOL(WINAPI * InitCommonControlsExFn)(const INITCOMMONCONTROLSEX*);
    const auto init = reinterpret_cast<InitCommonControlsExFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl32, "InitCommonControlsEx")));
    if (init == nullptr)
        return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    init(&controls);
}

}  // namespace

void showPage()
{
    if (setupState.pageWindow != nullptr) {
        DestroyWindow(setupState.pageWindow);
        setupState.pageWindow = nullptr;
    }
    const int page = setupState.page;
    const PageTemplates& templates = kPageTemplates[page - 1];
    const int templateId = setupState.russian ? templates.russian : templates.english;
    if (page == kFinalPage)
        MessageBeep(0xFFFFFFFF);

    // The wide form, so that the controls get the template's texts as stored
    // (UTF-16): through the ANSI form the system would pass the Russian texts
    // through its own code page. The page procedure is the same either way.
    setupState.pageWindow = CreateDialogParamW(setupState.instance, MAKEINTRESOURCEW(templateId),
                                               setupState.frameWindow, pageDialogProc, 0);

    ShowWindow(setupState.frameWindow, SW_SHOW);
    ShowWindow(setupState.pageWindow, SW_SHOW);
    showFrameButton(IDC_BACK, page >= 2 && page <= kModulesPage);
    showFrameButton(IDC_NEXT, page >= kFirstPage && page <= kModulesPage);
    if (page == kFinalPage)
        SetDlgItemTextA(setupState.frameWindow, IDC_CANCEL, "OK");
}

INT_PTR CALLBACK frameDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HICON icon = LoadIconA(setupState.instance, MAKEINTRESOURCEA(IDI_KELMIRA));
        SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        return 1;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_NEXT:
            // Enter reaches the default button even while it is hidden; only
            // the pages that show Next act on it.
            if (setupState.page >= kFirstPage && setupState.page <= kModulesPage)
                onNext();
            return 1;
        case IDC_BACK:
            if (setupState.page >= 2 && setupState.page <= kModulesPage)
                onBack();
            return 1;
        case IDC_CANCEL: onLeave(true); return 1;
        default: return 0;
        }
    case WM_CLOSE: onLeave(false); return 1;
    default: return 0;
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Before anything else can load a DLL by name (dll_search.h).
    restrictDllSearch();
    setupState.instance = instance;

    initCommonControls();

    setupState.frameWindow =
        CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FRAME), nullptr, frameDialogProc, 0);
    if (setupState.frameWindow == nullptr)
        return 0;  // no templates: nothing to show
    setupState.page = kFirstPage;

    for (;;) {
        showPage();
        setupState.pageDone = false;
        if (setupState.pageWindow == nullptr)
            break;  // a template that cannot be created ends the wizard
        if (setupState.page == kExtractingPage) {
            runInstallation();
            if (setupState.aborted) {
                setupState.page = kLeave;
                break;
            }
        } else {
            waitForPageDone();
        }
        if (setupState.page >= kLeave)
            break;
    }

    if (setupState.aborted && !setupState.errorReported)
        reportCancellation();

    if (setupState.pageWindow != nullptr)
        DestroyWindow(setupState.pageWindow);
    DestroyWindow(setupState.frameWindow);
    setupState.pageWindow = nullptr;
    setupState.frameWindow = nullptr;

    if (setupState.launchAfterInstall && !setupState.aborted)
        launchInstalledApplication();
    return 0;
}

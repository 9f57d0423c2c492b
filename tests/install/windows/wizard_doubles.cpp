/*
 * Plays the wizard's side for the installation code: the global setupState, the message pump, the
 * localized strings and the message box. resetWizard builds a page window whose progress control
 * feeds doubles, and pumpMessages compares the number of recorded positions with the test's
 * trigger points to run a hook or act out Cancel. Both globals are shared by all the functions
 * here, so call resetWizard before each run that is to be measured.
 */
#include "tests/install/windows/wizard_doubles.h"

#include <commctrl.h>

#include <cstring>

#include "resources/resource_ids.h"
#include "wizard/localized_text.h"
#include "wizard/message_pump.h"

SetupState setupState;
WizardDoubles doubles;

namespace {

const wchar_t kRecorderClass[] = L"KelmiraProgressRecorder";

// PBM_SETRANGE carries the maximum in the high word of lParam: MAKELPARAM(0, 100) records 100.
// Both messages end here and return 0, not the previous range or position a real progress bar
// would give.
LRESULT CALLBACK recordProgress(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == PBM_SETRANGE) {
        doubles.rangeMaximum = HIWORD(lParam);
        return 0;
    }
    if (message == PBM_SETPOS) {
        doubles.positions.push_back(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window class stays registered for the whole process, and registering the same name twice
// fails, hence the static flag.
void registerRecorder()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW recorder{};
    recorder.lpfnWndProc = recordProgress;
    recorder.hInstance = GetModuleHandleW(nullptr);
    recorder.lpszClassName = kRecorderClass;
    RegisterClassW(&recorder);
    registered = true;
}

}  // namespace

void resetWizard(const char* installDir)
{
    // Must come before the memset, which would wipe the old page window's handle and leave that
    // window undestroyed.
    closeWizard();
    std::memset(&setupState, 0, sizeof setupState);
    setupState.page = 5;
    std::strcpy(setupState.installDir, installDir);
    std::strcpy(setupState.timeshiftFile, "c:\\timeshift.dat");
    setupState.bufferSizeMB = 2000;
    setupState.instance = GetModuleHandleA(nullptr);
    // Also drops a hook and the trigger points left by an earlier test.
    doubles = WizardDoubles{};

    registerRecorder();
    setupState.pageWindow = CreateWindowExW(0, L"STATIC", L"page 5", WS_POPUP, 0, 0, 100, 100,
                                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // For a child window the menu argument is its control id, so GetDlgItem on the page window
    // with IDC_PROGRESS finds the recorder.
    CreateWindowExW(0, kRecorderClass, L"", WS_CHILD, 0, 0, 50, 10, setupState.pageWindow,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PROGRESS)),
                    GetModuleHandleW(nullptr), nullptr);
}

// Destroying the page window takes its progress child with it. Clearing the handle makes a second
// call do nothing.
void closeWizard()
{
    if (setupState.pageWindow != nullptr)
        DestroyWindow(setupState.pageWindow);
    setupState.pageWindow = nullptr;
}

// Empties the message queue first and looks at the trigger points afterwards. They are compared
// for equality: with a trigger at 3, pumps that see 2 and then 4 positions never fire it.
bool pumpMessages()
{
    bool handled = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        handled = true;
    }
    ++doubles.pumps;
    if (doubles.interveneAfterPositions >= 0 &&
        static_cast<int>(doubles.positions.size()) == doubles.interveneAfterPositions &&
        doubles.intervene) {
        // Disarmed before the call, so a hook that pumps messages itself is not entered again.
        doubles.interveneAfterPositions = -1;
        doubles.intervene();
    }
    // This trigger is not disarmed; moving to page 7 is what keeps later pumps from cancelling
    // again.
    if (doubles.cancelAfterPositions >= 0 &&
        static_cast<int>(doubles.positions.size()) == doubles.cancelAfterPositions &&
        setupState.page == 5) {
        // What the frame's Cancel handler does on page 5.
        setupState.pageDone = true;
        if (!setupState.aborted)
            setupState.aborted = true;
        setupState.page = 7;
    }
    return handled;
}

std::wstring loadStringWide(UINT id)
{
    switch (id) {
    case IDS_EXTRACT_FAILED_EN: return L"Extract file error !";
    case IDS_EXTRACT_FAILED_RU:
        return L"\u041E\u0448\u0438\u0431\u043A\u0430 \u043F\u0440\u0438 \u0440\u0430\u0441"
               L"\u043F\u0430\u043A\u043E\u0432\u043A\u0435 \u0444\u0430\u0439\u043B\u0430.";
    case IDS_WRITE_FAILED_EN: return L"Create file or directory error !";
    case IDS_WRITE_FAILED_RU:
        return L"\u041E\u0448\u0438\u0431\u043A\u0430 \u043F\u0440\u0438 \u0441\u043E\u0437"
               L"\u0434\u0430\u043D\u0438\u0438 \u0444\u0430\u0439\u043B\u0430.";
    default: return std::wstring();
    }
}

// With -1 as input length the count includes the terminator: "abc" gives 4, and the resize cuts
// the string back to 3.
std::wstring widenSystem(const char* text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// Returns at once as if OK had been pressed, so a run under test never waits for a user.
int showMessage(const std::wstring& text, const wchar_t* caption)
{
    doubles.messages.push_back({text, caption == nullptr});
    return IDOK;
}

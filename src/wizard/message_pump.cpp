#include "message_pump.h"

#include "setup_state.h"

namespace {

// The dialog whose keyboard handling (Tab, arrow keys between radio buttons,
// Enter) a message belongs to: the page for the page's own controls, the
// frame for its buttons. The page is a plain child dialog, so the frame's
// dialog manager would not step into its controls.
HWND keyboardDialogFor(HWND target)
{
    HWND page = setupState.pageWindow;
    if (page != nullptr && (target == page || IsChild(page, target)))
        return page;
    return setupState.frameWindow;
}

bool handleOneMessage()
{
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (setupState.frameWindow != nullptr &&
        IsDialogMessageA(keyboardDialogFor(message.hwnd), &message)) {
        return true;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

}  // namespace

bool pumpMessages()
{
    if (!handleOneMessage())
        return false;
    while (handleOneMessage()) {}
    return true;
}

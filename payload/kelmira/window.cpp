/*
 * Registers a window class, creates the main window and pumps messages until it is destroyed. The
 * text travels as the creation parameter to windowProc, which puts it in a child edit control and
 * resizes that control with the window.
 */
#include "window.h"

namespace {

const char kClassName[] = "KelmiraSampleWindow";
const int kTextId = 100;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // Created with no size; the WM_SIZE that comes as the window is shown gives it its real
        // one.
        HWND text = CreateWindowExA(
            WS_EX_CLIENTEDGE, "EDIT", static_cast<const char*>(create->lpCreateParams),
            WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
            0, 0, window, reinterpret_cast<HMENU>(kTextId), create->hInstance, nullptr);
        if (text == nullptr) {
            // Returning -1 makes CreateWindowExA in runSettingsWindow yield null, so that function
            // returns 1.
            return -1;
        }
        SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
        return 0;
    }
    case WM_SIZE:
        // Leaves a margin of 8 on each side: a client area 400 wide gives a box 384 wide.
        MoveWindow(GetDlgItem(window, kTextId), 8, 8, LOWORD(lParam) - 16, HIWORD(lParam) - 16,
                   TRUE);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int runSettingsWindow(HINSTANCE instance, const std::string& text)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour index used as a brush must be raised by one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassA(&windowClass)) {
        return 1;
    }

    const std::string shown =
        "Kelmira sample product. These are the settings read from Kelmira.ini:\r\n\r\n" + text;
    HWND window = CreateWindowExA(0, kClassName, "Kelmira (sample product)", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 560, 420, nullptr, nullptr,
                                  instance, const_cast<char*>(shown.c_str()));
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    MSG message;
    // Zero means WM_QUIT and -1 an error; both end the loop. After WM_QUIT, wParam holds the code
    // given to PostQuitMessage.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

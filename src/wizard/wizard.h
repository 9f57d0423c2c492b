#pragma once
// The wizard's windows: the frame dialog that holds the buttons, and the page
// dialogs that are created in it one at a time.

#include <windows.h>

// Destroys the previous page and creates the one for setupState.page in the
// chosen language; shows or hides Next and Back, and turns Cancel into OK on
// the final page.
void showPage();

INT_PTR CALLBACK frameDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK pageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

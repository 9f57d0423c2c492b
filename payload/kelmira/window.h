// The application's one window: the settings it read, in a read-only text
// box. Window class "KelmiraSampleWindow", so that a test can find it and
// close it with WM_CLOSE.
#pragma once

#include <windows.h>

#include <string>

// Shows the window and runs its message loop until it is closed. Returns the
// exit code for WinMain, or 1 when the window cannot be created.
int runSettingsWindow(HINSTANCE instance, const std::string& text);

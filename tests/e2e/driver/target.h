#pragma once
// setup.exe (or the program that "program" found) and its windows: the
// wizard's frame and current page, the controls on them by id, the message
// boxes of that process. Every message to them goes through
// SendMessageTimeout or PostMessage, so that a hung target fails the step
// instead of holding the driver.

#include <windows.h>

#include <string>

namespace kdriver {

constexpr UINT kTimeout = 5000;  // ms for one message; a hung target fails the step

extern HWND frame;
extern DWORD setupPid;
extern DWORD setupThread;
extern HANDLE setupProcess;
extern HWND currentPage;
extern HWND lastBox;
extern HWND namedWindow;  // found by "window"

std::wstring className(HWND window);
bool send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result);
std::wstring textOf(HWND window);
// The text that the window manager keeps, read without a message: for a
// target whose thread is held.
std::wstring keptText(HWND window);

// Waits up to `ms` for the frame of setup.exe (title "Installation Kelmira ").
void attach(DWORD ms);
void needFrame();
void needProcess();
// Waits up to `ms` for a running process of that file name and takes it in
// setup.exe's place.
void findProgram(const std::string& name, DWORD ms);

int pageMarker(int page);
HWND pageChild();
void waitPage(int page, DWORD ms);
// The frame, the current page or the window that "window" found.
HWND owner(const std::string& where);
HWND control(const std::string& where, int id);
int checkState(HWND button);

// ---- message boxes ----------------------------------------------------------

struct FindCaption {
    std::wstring caption;
    HWND found = nullptr;
};
// EnumWindows callback: a visible top-level window of the target with that caption.
BOOL CALLBACK findCaptionProc(HWND window, LPARAM data);

HWND findBox();
void printBox(const char* kind, HWND box);
void pressButton(HWND box, int id);
void pressOk(HWND box);

}  // namespace kdriver

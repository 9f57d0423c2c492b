#pragma once
// The installer's one global record: the user's choices, the current page
// and the outcome of the installation run. Every part of the program reads
// and writes its fields directly; there is one thread and no lock.

#include <windows.h>

constexpr int kPathBufferSize = 260;  // MAX_PATH, terminator included

struct SetupState {
    int page;                          // 1 to 6 the wizard pages, 7 to leave
    bool russian;                      // Russian chosen on page 1, else English
    char installDir[kPathBufferSize];  // system ANSI code page
    bool registerDecoderFilters;       // mpgdec.ax and mlcom.ax
    bool registerTwinHanSource;        // thsource.ax
    int deviceIndex;                   // row of the card list, 0 to 5
    bool timeshiftInMemory;
    char timeshiftFile[kPathBufferSize];
    int bufferSizeMB;
    bool launchAfterInstall;
    bool aborted;        // cancelled, or failed on an error
    bool errorReported;  // an error message box has been shown
    bool pageDone;
    HINSTANCE instance;
    HWND frameWindow;
    HWND pageWindow;
};

extern SetupState setupState;

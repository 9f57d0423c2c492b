#pragma once
// What the wizard gives the installation code, played by the tests: the
// global setupState, a message pump that can press Cancel at a chosen
// progress position (as the frame's Cancel does on page 5) or let a test
// change the file system there (between two entries, as another program
// could), a page window whose control 1005 records what the run sends to the
// progress bar, and message boxes that are recorded instead of shown.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "wizard/setup_state.h"

struct ShownMessage {
    std::wstring text;
    bool defaultCaption;  // no caption of its own
};

struct WizardDoubles {
    std::vector<ShownMessage> messages;
    int rangeMaximum = -1;       // from PBM_SETRANGE
    std::vector<int> positions;  // every PBM_SETPOS, in order
    int pumps = 0;
    // Cancel is pressed during the pump that follows this many progress
    // positions (0: the pump right after the range is set); -1 never.
    int cancelAfterPositions = -1;
    // Called once, during the pump that follows this many progress
    // positions; -1 never.
    int interveneAfterPositions = -1;
    std::function<void()> intervene;
};

extern WizardDoubles doubles;

// A fresh setupState with the wizard's start values, the given directory and
// a page window with the recording progress bar; doubles cleared.
void resetWizard(const char* installDir);

// Destroys the page window.
void closeWizard();

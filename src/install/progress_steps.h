#pragma once
// The progress bar of page 5 (control 1005): one step after every archive
// entry, skipped and directory entries included, then one after the
// uninstall entry and one after the filter registrations.

// Sets the bar to `position`, repaints the page and handles pending window
// messages once (a Cancel among them sets setupState.aborted).
void advanceProgress(int position);

// The run's running position, from 1.
struct ProgressSteps {
    int position = 1;
    void step() { advanceProgress(position++); }
};

#include "setup_state.h"

// Every field starts zero except the timeshift defaults, which page 3 may
// never overwrite (card row 0 skips it).
SetupState setupState = [] {
    SetupState initial{};
    lstrcpyA(initial.timeshiftFile, "c:\\timeshift.dat");
    initial.bufferSizeMB = 2000;
    return initial;
}();

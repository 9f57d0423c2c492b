#pragma once
// The module list of page 4, a list view in setup.exe: its items' texts and
// state images are read and set through memory allocated in setup.exe, as a
// list view takes its item structures only at addresses of its own process.

#include <windows.h>

namespace kdriver {

// Prints the count, then each item's text and state image (1 unticked, 2 ticked).
void printList(HWND list);
// Sets an item's state image (ticked or not) and checks that it took.
void setListCheck(HWND list, int index, bool ticked);

}  // namespace kdriver

// How Uninstall.exe removes itself and the product folder that holds it.
//
// A running program cannot delete its own file, so the uninstaller copies
// itself into a new folder with an unpredictable name that it creates in the
// user's temporary directory, and starts that copy as a helper with a handle
// on the uninstaller's process. The helper waits for the uninstaller to end,
// deletes Uninstall.exe and removes the product folder once it is empty, both
// through handles checked as file_ops.h checks them. The copy's bytes are
// read through the handle that the uninstaller holds on its own file since
// its start, so that it is the program that runs, whatever is at the path by
// then (the handle keeps the file from being renamed or replaced, too).
//
// Why this way: the helper's folder is made by us with a random name from
// CryptGenRandom (and CreateDirectory fails on anything already there), open
// to the running user, the system and administrators only, so no other
// program can have put a file or a DLL into it beforehand or swap the copy
// before it starts, unlike a fixed name in the shared temporary directory; waiting on the process handle needs no guessed
// delay, unlike a "ping and del" batch file; and it works at once without a
// reboot, unlike MOVEFILE_DELAY_UNTIL_REBOOT, which also needs administrator
// rights. The copy itself is opened with FILE_FLAG_DELETE_ON_CLOSE and that
// handle is inherited by the helper, so the system deletes the copy when the
// helper ends; where the system keeps the file of a running image regardless,
// the helper also marks its copy and folder for deletion at the next restart.
// At worst an empty folder or a copy is left in the user's own temporary
// directory; nothing is left in the product folder.
#pragma once

#include <string>

// Starts the helper for uninstallerPath (the running Uninstall.exe), whose
// copy is read through ownImage: the uninstaller's HANDLE on its own file,
// held since its start and kept open until it ends (main.cpp). Returns false
// when the helper could not be started; the uninstaller then only marks its
// file and folder for deletion at the next restart.
bool startSelfRemoval(const std::string& uninstallerPath, void* ownImage);

// The helper's side, started as "<copy> /Cleanup <process handle> "<path>"".
// Returns the exit code: 0 when Uninstall.exe is gone, 2 for a bad command
// line, 3 when it could not be deleted.
int runSelfRemovalHelper(const std::string& arguments);

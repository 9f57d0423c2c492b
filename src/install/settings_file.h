#pragma once
// Writes the installed application's first settings, "Kelmira.ini" in
// installDir, from the choices in setupState. Keys already in the file that
// are not among the eight stay as they are.
//
// The file is first opened by handle like every file of the run
// (link_safe_files.h), and when it is new it is created with
// settingsFileSecurity(), the one place below the product folder that Users
// may write. A file that cannot be opened that way is refused with the
// write-failure message and its path; the run then ends as failed. Once the
// handle has been checked it is closed and the profile calls write the keys
// by path: nobody but administrators can replace the file in the protected
// folder meanwhile. Failures of those profile writes go unreported, as
// before.

#include "install/run_step.h"

RunStep writeSettingsFile();

// The uninstaller's scope on this machine: its own folder and the current
// user's Programs-menu and desktop folders, where setup.exe puts the
// shortcuts, each with the path where it really is.
#pragma once

#include "scope.h"

#include <string>

// installDir ends in a backslash and is in long form (file_ops.h).
RemovalScope currentScope(const std::string& installDir);

// The uninstaller's scope on this machine: its own folder and the shell's
// Programs-menu and desktop folders, where setup.exe puts the shortcuts.
#pragma once

#include "scope.h"

#include <string>

// installDir ends in a backslash and is in long form (file_ops.h).
RemovalScope currentScope(const std::string& installDir);

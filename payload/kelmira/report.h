// What Kelmira.exe found at its start, as "Key=Value" lines: the text of its
// window and of its trace file.
#pragma once

#include "modules.h"
#include "settings.h"

#include <string>
#include <vector>

struct StartReport {
    std::string program;           // full path of Kelmira.exe
    std::string workingDirectory;  // the current directory at start
    std::string arguments;         // the command line after the program name
    std::string iniPath;
    AppSettings settings;
    std::string deviceModule;  // what loadDeviceModule returned
    std::vector<OptionalModule> optionalModules;
};

// One line per item, each ended by CR LF, in this order:
//   Program, WorkingDirectory, Arguments, IniFile, IniFound (1 or 0),
//   Language, CurDeviceFile, CurDeviceID, StartDevice, BufferSize, InMemory,
//   FileName, DeviceModule, then one "Module=<file> enabled|disabled" per
//   optional module file.
std::string formatReport(const StartReport& report);

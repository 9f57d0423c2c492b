// The trace that Kelmira.exe leaves for tests: "Kelmira.trace.txt" in its own
// folder, replaced at every start, holding the report of report.h. It is
// written to a temporary name first and then renamed, so that a reader that
// polls for it never sees half a file.
#pragma once

#include <string>

// Writes text to appDir + "Kelmira.trace.txt". Returns false when the file
// could not be written.
bool writeTrace(const std::string& appDir, const std::string& text);

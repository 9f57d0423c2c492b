#pragma once
// The destination as the run uses it: the folder typed or browsed to on
// page 2, made absolute before anything is created, so that every path the
// run logs, registers or hands to regsvr32 is a full one, and no relative
// text lands the product in whatever the current directory happens to be.

#include <cstddef>

// Replaces `dir` (capacity bytes) by its full path (GetFullPathNameA).
// Refused with the write-failure message, `dir` unchanged:
// - a blank destination (the message names it as typed, empty quotes
//   included: there is no folder to name);
// - a full path that does not fit `capacity` (named as typed);
// - the root of a drive or share, also when it is what "C:", "\" or
//   "C:\.." resolve to (named by its full path, e.g. "C:\").
// Returns false when refused.
bool makeDestinationAbsolute(char* dir, std::size_t capacity);

#pragma once
// Turns the outcome of one entry of a walk into the words of a message and
// into kelpack's exit status.

#include <string>

#include "archive/reader_state.h"
#include "archive/solid_walk.h"

namespace kelpack {

// The reason an entry could not be read, with the detail its header gives
// (the version found, a hint to give -p for an encrypted entry).
std::string describeEntryProblem(EntryStatus status, const FileHeader& header, bool havePassword);

// 1 for a fault of the archive's data, 2 for a fault of this machine.
int exitStatusFor(EntryStatus status);

}  // namespace kelpack

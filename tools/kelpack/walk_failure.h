#pragma once
// A one-pass walk that could not run to its end on its own account (not an
// entry's fault): say why, with the matching exit status.

#include "archive/solid_walk.h"
#include "report.h"

namespace kelpack {

// Nothing is reported for Completed and Stopped.
void reportWalkFailure(WalkResult result, Reporter& reporter);

}  // namespace kelpack

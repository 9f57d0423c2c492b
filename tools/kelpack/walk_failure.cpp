/*
 * Maps each failing walk outcome to a message and then an exit status on the caller's Reporter:
 * bad input gives kExitDataError, lack of memory gives kExitUsageOrIo.
 */
#include "walk_failure.h"

#include "commands.h"

namespace kelpack {

void reportWalkFailure(WalkResult result, Reporter& reporter)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can flag a
    // newly added WalkResult here.
    switch (result) {
    case WalkResult::Completed:
    case WalkResult::Stopped: return;
    case WalkResult::NotAnArchive:
        reporter.archiveMessage("not a RAR archive (no marker or main header)");
        reporter.fail(kExitDataError);
        return;
    case WalkResult::NoMemory:
        reporter.archiveMessage("not enough memory for the 1 MB decoding window");
        reporter.fail(kExitUsageOrIo);
        return;
    }
}

}  // namespace kelpack

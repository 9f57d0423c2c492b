/*
 * Maps the status of one entry to a message and to an exit status. The two switches are separate,
 * so a new status needs a decision in both.
 */
#include "entry_problem.h"

#include "commands.h"

namespace kelpack {

std::string describeEntryProblem(EntryStatus status, const FileHeader& header, bool havePassword)
{
    const bool encrypted = (header.flags & rar::kFileEncrypted) != 0;
    switch (status) {
    case EntryStatus::Ok: return "OK";
    case EntryStatus::UnsupportedVersion:
        return "unsupported unpack version " + std::to_string(header.unpVer) +
               " (readable: " + std::to_string(rar::kOldestUnpackVersion) + " to " +
               std::to_string(rar::kNewestUnpackVersion) + ")";
    case EntryStatus::BadData:
        // With no password given, the missing password is the likelier cause, so the message asks
        // for it; with one given, a mismatch cannot tell a wrong password from damage.
        if (encrypted && !havePassword)
            return "CRC mismatch: the entry is encrypted, give its password with -p";
        if (encrypted)
            return "CRC mismatch: wrong password or damaged data";
        return "CRC mismatch: damaged data";
    // These need nothing from the header and share the general wording after the switch.
    case EntryStatus::NoMemory:
    case EntryStatus::Unreachable: break;
    }
    return describeEntryStatus(status);
}

int exitStatusFor(EntryStatus status)
{
    switch (status) {
    case EntryStatus::Ok: return kExitOk;
    // Lack of memory says nothing about the archive, so it is not a data error.
    case EntryStatus::NoMemory: return kExitUsageOrIo;
    case EntryStatus::UnsupportedVersion:
    case EntryStatus::BadData:
    case EntryStatus::Unreachable: break;
    }
    return kExitDataError;
}

}  // namespace kelpack

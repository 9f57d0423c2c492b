#pragma once
// The entries of a new archive, gathered from the command line's paths: a
// folder contributes everything below it, named relative to the folder; a
// file contributes itself under its own name. Names use '\' between parts.

#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace kelpack {

// Reads every file. On failure returns false with the reason in `error`
// (the path and what went wrong). `skip` names a file to leave out (the
// archive being written, when it lies below a given folder).
bool gatherEntries(const std::vector<std::string>& paths, const std::string& skip,
                   std::vector<pack::ArchiveInput>& entries, std::string& error);

// The DOS date and time of a file's last change, in local time; 1980-01-01
// for anything older than DOS dates reach.
std::uint32_t dosTimeOf(const std::string& path);

}  // namespace kelpack

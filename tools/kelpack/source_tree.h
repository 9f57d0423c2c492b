#pragma once
// The entries of a new archive, gathered from the command line's paths: a
// folder contributes everything below it, named relative to the folder; a
// file contributes itself under its own name. Names use '\' between parts.
//
// Gathering is done in two steps, so that what the format cannot carry is
// refused from the sizes alone, before any file is read: planning walks the
// trees (links followed, loops cut), and reading then takes each planned
// file's bytes. What cannot be archived is skipped and named, never cut or
// left out silently: a path that cannot be read, a dangling or looping link,
// a special file (pipe, device, socket), a name the reader would take for
// one already stored, a file that changes while it is read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "name_code_page.h"
#include "pack/archive_writer.h"

namespace kelpack {

// A path left out of the archive, and why.
struct SkippedPath {
    std::string path;
    std::string reason;
};

struct PlannedEntry {
    std::filesystem::path source;
    pack::ArchiveInput input;  // everything but the data
    std::uint64_t size = 0;    // as the walk saw it; 0 for a folder
};

struct SourcePlan {
    std::vector<PlannedEntry> entries;
    std::vector<SkippedPath> skipped;
};

// Walks `paths`. `leaveOut` names files never to take (the archive being
// written and its temporary file, when they lie below a given folder).
// Returns false with the reason in `error` only for what stops the whole
// run: a path on the command line that does not exist, a file larger than
// an entry can be, a name longer than the reader keeps.
// Names are stored in `page`; a name it cannot hold is skipped.
bool planEntries(const std::vector<std::string>& paths,
                 const std::vector<std::filesystem::path>& leaveOut, const NameCodePage& page,
                 SourcePlan& plan, std::string& error);

// Reads every planned file; one that cannot be read, or that changes while
// it is read, is added to `plan.skipped` and left out. The entries come back
// in archive order.
std::vector<pack::ArchiveInput> readPlannedEntries(SourcePlan& plan);

// Checks every planned file without reading it (it opens, it is the size
// the walk saw, it ends there) and puts the entries in archive order: a file
// that fails is added to `plan.skipped` and left out, which a stream that
// packs it could no longer do once its first bytes are in.
void checkPlannedEntries(SourcePlan& plan);

// Both steps, for callers that take no partial tree (the benchmarks), names
// in the default code page: false
// with the first skipped path in `error` when anything was skipped.
bool gatherEntries(const std::vector<std::string>& paths, const std::string& skip,
                   std::vector<pack::ArchiveInput>& entries, std::string& error);

// The DOS date and time of a file's last change, in local time; 1980-01-01
// for anything older than DOS dates reach.
std::uint32_t dosTimeOf(const std::string& path);

}  // namespace kelpack

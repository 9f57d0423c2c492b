#pragma once
// One archive entry of the installation run: decide whether it is installed,
// compose its path below installDir, create a directory, or log and write a
// file. The steps before the bytes and the steps after them are separate, so
// that the one-pass walk can hand over the bytes in between; installEntry
// puts them together around an extraction by name.
//
// Folders and files are made through checked handles (link_safe_files.h):
// one reached through a link, or that cannot be made, ends the run with the
// write-failure message and its path.

#include <cstdint>

#include "archive/archive_source.h"
#include "install/bounded_path.h"
#include "install/run_step.h"

// The program's one archive source, filled by locateArchive.
extern ArchiveSource archiveSource;

using EntryPath = char[installpath::kEntryPathSize];

enum class EntryStep {
    Done,        // handled (skipped, or a directory made and logged): go on
    NeedsBytes,  // a file: `path` is composed, its contents are wanted
    StopRun,     // the run ends here; the message has been shown
};

// Everything before the file's contents. Fills `path` for a file entry.
EntryStep prepareEntry(bool isDirectory, const char* name, EntryPath& path);

// Everything after: `extracted` false shows the extraction-failure message;
// otherwise the path is logged under "Files" and the bytes are written.
RunStep finishFileEntry(const EntryPath& path, bool extracted, const std::uint8_t* data,
                        std::uint32_t size);

// One listing entry, its file extracted by name (decoding the solid stream up
// to it).
RunStep installEntry(bool isDirectory, const char* name);

#pragma once
// A RAR 2.0 archive in memory: marker, main header, then one file header per
// entry with its packed data, in the order given. Directories carry no data;
// files are stored or packed, in one solid stream or each on its own, and
// encrypted when a password is given.

#include <cstdint>
#include <string>
#include <vector>

#include "pack/archive_sink.h"
#include "pack/stream_encoder.h"
#include "pack/stream_source.h"
#include "pack/writer_stats.h"

namespace pack {

struct ArchiveInput {
    std::string name;  // '\' separated
    bool directory = false;
    std::vector<std::uint8_t> data;
    std::uint32_t dosTime = 0;
    bool readOnly = false;  // files only: the DOS read-only attribute
};

struct WriterOptions {
    int method = 5;  // 0 stores, 1..5 pack
    bool solid = true;
    std::string password;          // empty: no encryption
    bool tablesAtEntryEnd = true;  // test hook, see StreamEncoderOptions
    unsigned threads = 0;          // 0: one per processor core; same output for any count
};

// Directories first, then files, each group sorted by name; stable.
bool comesFirstInArchive(const ArchiveInput& a, const ArchiveInput& b);
void orderEntries(std::vector<ArchiveInput>& entries);

// The archive written piece by piece to `sink`, each entry's header and
// data once its data is packed. `entries` describe the entries (their data
// is not read: leave it empty) and `sizes` give each entry's byte count (0
// for a folder); `source` gives the files' bytes back to back in entry
// order, as the packing needs them. Solid packing holds about the window
// and a few megabytes ahead of it; one stream per file (-s-) or storing holds
// one whole file at a time.
void writeArchive(const std::vector<ArchiveInput>& entries, const std::vector<std::uint32_t>& sizes,
                  StreamSource& source, const WriterOptions& options, ArchiveSink& sink,
                  WriterStats& stats, const ProgressCallback& progress = {});

// The same with every entry's data in memory, the archive returned whole.
std::vector<std::uint8_t> buildArchive(const std::vector<ArchiveInput>& entries,
                                       const WriterOptions& options, WriterStats& stats,
                                       const ProgressCallback& progress = {});

}  // namespace pack

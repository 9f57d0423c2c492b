#pragma once
// What the archive's reader can walk, checked before anything is written:
// its header chain stops at the format's largest offset, so an archive that
// passes it would be written whole and then found damaged.

#include <cstdint>
#include <vector>

#include "source_tree.h"

namespace kelpack {

// The bytes of the archive with every file stored as it is (what -m0
// writes, exactly): the marker, the main header, and each entry's header,
// name and bytes, rounded up to whole cipher blocks when encrypted.
std::uint64_t storedArchiveSize(const std::vector<PlannedEntry>& entries, bool encrypted);

// The longest archive this run may write: the reader's limit, or a lower
// one from the environment variable KELPACK_TEST_MAX_ARCHIVE_SIZE, so that
// tests reach the limit without gigabytes.
std::uint64_t archiveSizeLimit();

}  // namespace kelpack

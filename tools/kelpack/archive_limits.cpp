/*
 * Works out two figures that can be compared before anything is packed: a 64-bit sum over the
 * planned entries, and a limit that the environment can lower but not raise.
 */
#include "archive_limits.h"

#include <cstdlib>

#include "format/block_layout.h"

namespace kelpack {

std::uint64_t storedArchiveSize(const std::vector<PlannedEntry>& entries, bool encrypted)
{
    std::uint64_t total = rar::kMarkerSize + rar::kMainHeaderSize;
    for (const PlannedEntry& e : entries) {
        std::uint64_t data = e.size;
        // Rounds up: one byte past a block boundary costs a whole further block, while 0 or an
        // exact multiple stays as it is.
        if (encrypted)
            data =
                (data + rar::kCipherBlockSize - 1) / rar::kCipherBlockSize * rar::kCipherBlockSize;
        total += rar::kFileHeaderSize + e.input.name.size() + data;
    }
    return total;
}

std::uint64_t archiveSizeLimit()
{
    const std::uint64_t limit = rar::kMaxArchiveSize;
    const char* lowered = std::getenv("KELPACK_TEST_MAX_ARCHIVE_SIZE");
    if (lowered == nullptr || *lowered == '\0')
        return limit;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(lowered, &end, 10);
    // Trailing text or a number at or above the limit leaves the limit in force, and so does
    // strtoull's overflow value.
    return *end == '\0' && value < limit ? value : limit;
}

}  // namespace kelpack

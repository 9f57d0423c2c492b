#include "archive/archive_source.h"

#include <cstring>

std::uint32_t readSource(ArchiveSource& source, void* destination, std::uint32_t count)
{
    if (count == 0)
        return 0;
    // Compared as "count > size - offset" so that a huge count from a damaged
    // header cannot wrap around 32 bits and slip through.
    if (source.offset > source.size || count > source.size - source.offset)
        return 0;
    std::memcpy(destination, source.base + source.offset, count);
    source.offset += count;
    return count;
}

const std::uint8_t* viewSource(const ArchiveSource& source, std::uint32_t offset,
                               std::uint32_t count)
{
    if (source.base == nullptr || offset > source.size || count > source.size - offset)
        return nullptr;
    return source.base + offset;
}

#include "archive/header_check.h"

#include "archive/crc32.h"
#include "format/block_layout.h"
#include "format/little_endian.h"

namespace field = rar::field;

namespace {

// The 7 bytes every header starts with.
constexpr std::uint32_t kBlockHeadSize = field::kHeadSize + 2;
// A block with data stores its size in the 4 bytes after the head.
constexpr std::uint32_t kDataSizeEnd = field::kPackSize + 4;

bool crcMatches(const std::uint8_t* header, std::uint32_t headSize)
{
    const std::uint32_t crc =
        crc32Of(header + field::kHeadType, headSize - static_cast<std::uint32_t>(field::kHeadType));
    return (crc & 0xFFFFu) == rar::load16(header + field::kHeadCrc);
}

}  // namespace

ChainFault checkBlockHeader(const ArchiveSource& source, std::uint32_t offset)
{
    if (offset > source.size)
        return ChainFault::DataCutShort;
    const std::uint8_t* head = viewSource(source, offset, kBlockHeadSize);
    if (head == nullptr)
        return ChainFault::HeaderCutShort;
    const std::uint32_t headSize = rar::load16(head + field::kHeadSize);
    if (headSize < kBlockHeadSize)
        return ChainFault::BadLink;
    const std::uint8_t* header = viewSource(source, offset, headSize);
    if (header == nullptr)
        return ChainFault::HeaderCutShort;
    if (!crcMatches(header, headSize))
        return ChainFault::HeaderCrc;

    const std::uint16_t flags = rar::load16(header + field::kHeadFlags);
    if ((flags & rar::kBlockHasData) && headSize < kDataSizeEnd)
        return ChainFault::HeaderSize;
    if (header[field::kHeadType] == rar::kFileHeaderType) {
        // The reader takes the packed data to start right after the name.
        if (headSize < rar::kFileHeaderSize ||
            headSize != rar::kFileHeaderSize + rar::load16(header + field::kNameSize))
            return ChainFault::HeaderSize;
    }
    // Last, so that the caller can still take the block itself.
    std::uint64_t next = static_cast<std::uint64_t>(offset) + headSize;
    if (flags & rar::kBlockHasData)
        next += rar::load32(header + field::kPackSize);
    return next > source.size ? ChainFault::DataCutShort : ChainFault::None;
}

ChainFault checkMainHeader(const ArchiveSource& source)
{
    const std::uint8_t* head = viewSource(source, rar::kMarkerSize, kBlockHeadSize);
    if (head == nullptr)
        return ChainFault::HeaderCutShort;
    const std::uint32_t headSize = rar::load16(head + field::kHeadSize);
    if (headSize < rar::kMainHeaderSize || head[field::kHeadType] != rar::kMainHeaderType)
        return ChainFault::HeaderSize;
    const std::uint8_t* header = viewSource(source, rar::kMarkerSize, headSize);
    if (header == nullptr)
        return ChainFault::HeaderCutShort;
    // A main header longer than its fields is sealed by some writers over
    // all of it and by others over the fields alone; either will do.
    return crcMatches(header, headSize) || crcMatches(header, rar::kMainHeaderSize)
               ? ChainFault::None
               : ChainFault::HeaderCrc;
}

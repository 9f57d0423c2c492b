#include "archive/header_walk.h"

#include <cstring>

ReaderState readerState;

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t readHeader(std::uint8_t kind)
{
    std::uint8_t raw[rar::kFileHeaderSize];
    ReaderState& rs = readerState;

    if (kind == rar::kMainHeaderType) {
        if (readSource(*rs.source, raw, rar::kMainHeaderSize) == 0)
            return 0;
        MainHeader& h = rs.mainHeader;
        h.headCrc = le16(raw + 0);
        h.headType = raw[2];
        h.flags = le16(raw + 3);
        h.headSize = le16(raw + 5);
        h.reserved1 = le16(raw + 7);
        h.reserved2 = le32(raw + 9);
        return rar::kMainHeaderSize;
    }
    if (kind == rar::kFileHeaderType) {
        if (readSource(*rs.source, raw, rar::kFileHeaderSize) == 0)
            return 0;
        FileHeader& h = rs.fileHeader;
        h.headCrc = le16(raw + 0);
        h.headType = raw[2];
        h.flags = le16(raw + 3);
        h.headSize = le16(raw + 5);
        h.packSize = le32(raw + 7);
        h.unpSize = le32(raw + 11);
        h.hostOs = raw[15];
        h.fileCrc = le32(raw + 16);
        h.fileTime = le32(raw + 20);
        h.unpVer = raw[24];
        h.method = raw[25];
        h.nameSize = le16(raw + 26);
        h.attributes = le32(raw + 28);
        return rar::kFileHeaderSize;
    }
    return 0;
}

int readMarker()
{
    ReaderState& rs = readerState;
    if (readSource(*rs.source, rs.marker, rar::kMarkerSize) == 0)
        return 0;
    if (std::memcmp(rs.marker, rar::kMarker, rar::kMarkerSize) != 0 &&
        std::memcmp(rs.marker, rar::kOldMarker, rar::kMarkerSize) != 0)
        return 0;
    return readHeader(rar::kMainHeaderType) != 0 ? 1 : 0;
}

void skipToFirstBlock()
{
    // The offset stands at 20; a header size below 13 moves it back, never
    // below the end of the marker.
    ArchiveSource& source = *readerState.source;
    const std::int32_t first =
        static_cast<std::int32_t>(rar::kMarkerSize) + readerState.mainHeader.headSize;
    source.offset = static_cast<std::uint32_t>(first < 7 ? 7 : first);
}

int findNextHeader(std::uint8_t wantedType, bool stopAtEnd)
{
    ReaderState& rs = readerState;
    ArchiveSource& source = *rs.source;
    const FileHeader kept = rs.fileHeader;
    std::uint32_t n = 0;

    for (;;) {
        rs.headerStart = source.offset;
        n = readHeader(rar::kFileHeaderType);
        if (n == 0)
            break;

        const FileHeader& h = rs.fileHeader;
        if (h.headSize < 7)
            return 0;
        std::uint32_t next = rs.headerStart + h.headSize;
        if (h.flags & rar::kBlockHasData)
            next += h.packSize;
        rs.nextHeader = next;
        // Taken as signed: catches a chain that does not move forward and a
        // sum that passes 0x7FFFFFFF.
        if (static_cast<std::int32_t>(next) <= static_cast<std::int32_t>(rs.headerStart))
            return 0;

        if (h.headType == wantedType || (stopAtEnd && h.headType == rar::kEndOfArchiveType))
            break;
        source.offset = next;
    }

    rs.foundType = rs.fileHeader.headType;
    if (wantedType == rar::kFileHeaderType && n > 0 && rs.foundType == rar::kFileHeaderType) {
        std::uint32_t nameSize = rs.fileHeader.nameSize;
        if (nameSize >= rar::kMaxNameLength)
            nameSize = rar::kMaxNameLength;
        rs.fileHeader.nameSize = static_cast<std::uint16_t>(nameSize);
        // An archive that ends inside the name reads nothing of it; the
        // buffer keeps what it held, and the name is still cut.
        readSource(source, rs.entryName, nameSize);
        rs.entryName[nameSize] = '\0';
        return static_cast<int>(n + nameSize);
    }

    rs.fileHeader = kept;
    source.offset = rs.headerStart;
    return static_cast<int>(n);
}

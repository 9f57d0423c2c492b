#include "archive/header_walk.h"

#include <cstring>

#include "archive/header_check.h"
#include "format/little_endian.h"

ReaderState readerState;

using rar::load16;
using rar::load32;
namespace field = rar::field;

namespace {

void parseFileHeader(const std::uint8_t* raw, FileHeader& h)
{
    h.headCrc = load16(raw + field::kHeadCrc);
    h.headType = raw[field::kHeadType];
    h.flags = load16(raw + field::kHeadFlags);
    h.headSize = load16(raw + field::kHeadSize);
    h.packSize = load32(raw + field::kPackSize);
    h.unpSize = load32(raw + field::kUnpSize);
    h.hostOs = raw[field::kHostOs];
    h.fileCrc = load32(raw + field::kFileCrc);
    h.fileTime = load32(raw + field::kFileTime);
    h.unpVer = raw[field::kUnpVer];
    h.method = raw[field::kMethod];
    h.nameSize = load16(raw + field::kNameSize);
    h.attributes = load32(raw + field::kAttributes);
}

// A strict walk has checked the block's header already. One shorter than a
// file header's fixed part (a 0x77 block at the very end) is read as far as
// the archive goes, the rest taken as zero: its fields end before that.
std::uint32_t readCheckedBlockHeader()
{
    ArchiveSource& source = *readerState.source;
    std::uint8_t raw[rar::kFileHeaderSize] = {};
    const std::uint32_t left = source.size - source.offset;
    const std::uint32_t count = left < rar::kFileHeaderSize ? left : rar::kFileHeaderSize;
    if (readSource(source, raw, count) == 0)
        return 0;
    parseFileHeader(raw, readerState.fileHeader);
    return count;
}

void recordFault(ChainFault fault, std::uint32_t at)
{
    readerState.chainFault = fault;
    readerState.faultAt = at;
}

}  // namespace

void setHeaderChecks(HeaderChecks checks)
{
    readerState.headerChecks = checks;
    recordFault(ChainFault::None, 0);
}

std::uint32_t readHeader(std::uint8_t kind)
{
    std::uint8_t raw[rar::kFileHeaderSize];
    ReaderState& rs = readerState;

    if (kind == rar::kMainHeaderType) {
        if (readSource(*rs.source, raw, rar::kMainHeaderSize) == 0)
            return 0;
        MainHeader& h = rs.mainHeader;
        h.headCrc = load16(raw + field::kHeadCrc);
        h.headType = raw[field::kHeadType];
        h.flags = load16(raw + field::kHeadFlags);
        h.headSize = load16(raw + field::kHeadSize);
        h.reserved1 = load16(raw + field::kMainReserved1);
        h.reserved2 = load32(raw + field::kMainReserved2);
        return rar::kMainHeaderSize;
    }
    if (kind == rar::kFileHeaderType) {
        if (readSource(*rs.source, raw, rar::kFileHeaderSize) == 0)
            return 0;
        parseFileHeader(raw, rs.fileHeader);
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
    if (rs.headerChecks == HeaderChecks::Strict) {
        const ChainFault fault = checkMainHeader(*rs.source);
        if (fault != ChainFault::None) {
            recordFault(fault, rar::kMarkerSize);
            return 0;
        }
    }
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

    const bool strict = rs.headerChecks == HeaderChecks::Strict;
    for (;;) {
        rs.headerStart = source.offset;
        if (strict) {
            // Only a chain that ends exactly at the archive's end ends cleanly.
            if (rs.headerStart == source.size) {
                n = 0;
                break;
            }
            if (rs.headerStart > source.size) {
                // The block before ran past the end; it was recorded there.
                if (rs.chainFault == ChainFault::None)
                    recordFault(ChainFault::DataCutShort, rs.headerStart);
                return 0;
            }
            const ChainFault fault = checkBlockHeader(source, rs.headerStart);
            if (fault != ChainFault::None) {
                recordFault(fault, rs.headerStart);
                // A block cut off in its data is still taken: its header is
                // sound, and its entry is where the damage shows.
                if (fault != ChainFault::DataCutShort)
                    return 0;
            }
            n = readCheckedBlockHeader();
        } else {
            n = readHeader(rar::kFileHeaderType);
        }
        if (n == 0)
            break;

        const FileHeader& h = rs.fileHeader;
        if (h.headSize < 7) {
            recordFault(ChainFault::BadLink, rs.headerStart);
            return 0;
        }
        std::uint32_t next = rs.headerStart + h.headSize;
        if (h.flags & rar::kBlockHasData)
            next += h.packSize;
        rs.nextHeader = next;
        // Taken as signed: catches a chain that does not move forward and a
        // sum that passes 0x7FFFFFFF.
        if (static_cast<std::int32_t>(next) <= static_cast<std::int32_t>(rs.headerStart)) {
            recordFault(ChainFault::BadLink, rs.headerStart);
            return 0;
        }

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

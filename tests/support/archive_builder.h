#pragma once
// Builds RAR 1.5-2.x archive bytes in memory, for tests.
//
//   ArchiveBuilder b;                       // "Rar!" marker, 13-byte main header
//   b.setSolid(true);                       // main header flag 0x0008
//   b.directory("Data");                    // 0x80E0, attributes 0x10, sizes 0
//   b.storedFile("Data\\a.txt", "hello");   // method '0', CRC and sizes filled in
//   b.packedFile("b.bin", packed, original, rar::kFileSolid);  // method 0x35
//   b.endOfArchive();                       // a 0x77 block
//   std::vector<std::uint8_t> bytes = b.bytes();
//
// file() takes a FileHeaderFields with every field of a file header under
// the reader's own names; sizes and CRC are whatever the caller puts there,
// so damaged and inconsistent headers are easy to write. block() writes a
// block of any type (0x75 with data, 0x77, ...), raw() appends bytes as they
// are. Every header CRC is the low 16 bits of the CRC-32 of the header from
// its type byte to its end (the name included); the reader ignores it, other
// readers check it.
//
// The builder depends on nothing of the reader: its CRC-32 is its own.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// The plain CRC-32 (reflected, polynomial 0xEDB88320), computed bit by bit.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);
inline std::uint32_t crc32(const Bytes& data) { return crc32(data.data(), data.size()); }

Bytes bytesOf(const std::string& text);

// DOS date and time packed as a file header stores it.
std::uint32_t dosTime(int year, int month, int day, int hour, int minute, int second);

namespace flags {
constexpr std::uint16_t kHasData = 0x8000;
constexpr std::uint16_t kSolid = 0x0010;
constexpr std::uint16_t kEncrypted = 0x0004;
constexpr std::uint16_t kDictionary1M = 0x0080;
constexpr std::uint16_t kDirectory = 0x00E0;
}  // namespace flags

constexpr std::uint8_t kMethodStored = 0x30;
constexpr std::uint8_t kMethodPacked = 0x35;

struct FileHeaderFields {
    std::string name;
    std::uint16_t flags = flags::kHasData | flags::kDictionary1M;
    std::uint32_t packSize = 0;
    std::uint32_t unpSize = 0;
    std::uint8_t hostOs = 2;  // Win32
    std::uint32_t fileCrc = 0;
    std::uint32_t fileTime = 0;
    std::uint8_t unpVer = 20;
    std::uint8_t method = kMethodStored;
    std::uint32_t attributes = 0x20;
    // Normally 32 + name size and the name's length; set them to write
    // headers that lie about either.
    int headSizeOverride = -1;
    int nameSizeOverride = -1;
};

class ArchiveBuilder {
public:
    enum class Marker { Rar, UniquE };

    ArchiveBuilder() = default;

    ArchiveBuilder& setMarker(Marker marker);
    ArchiveBuilder& setSolid(bool solid);
    // Main header flags as a whole (the solid flag is bit 0x0008).
    ArchiveBuilder& setMainFlags(std::uint16_t mainFlags);
    // Header size field of the main header. Values above 13 pad the main
    // header with zero bytes, so the first block still sits at 7 + size;
    // values below 13 only change the field.
    ArchiveBuilder& setMainHeaderSize(std::uint16_t headSize);

    // A file header with the given fields, then `data` as its packed data.
    ArchiveBuilder& file(const FileHeaderFields& fields, const Bytes& data = {});

    // A stored entry: method '0', packSize = unpSize = size, CRC of the data.
    ArchiveBuilder& storedFile(const std::string& name, const Bytes& data,
                               std::uint16_t extraFlags = 0);
    ArchiveBuilder& storedFile(const std::string& name, const std::string& text,
                               std::uint16_t extraFlags = 0);

    // A packed entry (method 0x35): `packed` as its data, sizes and CRC
    // from `original`. Pass flags::kSolid for an entry that continues the
    // solid state.
    ArchiveBuilder& packedFile(const std::string& name, const Bytes& packed, const Bytes& original,
                               std::uint16_t extraFlags = 0);

    // A directory entry: flags 0x80E0, attributes 0x10, no data, method '0'.
    ArchiveBuilder& directory(const std::string& name);

    // A block of any type: the 7 common bytes, then `headerRest` (which
    // must start with the 4-byte data size when flags has 0x8000), then
    // `data`. The header size is 7 + headerRest's size unless overridden.
    ArchiveBuilder& block(std::uint8_t type, std::uint16_t blockFlags, const Bytes& headerRest,
                          const Bytes& data = {}, int headSizeOverride = -1);
    // A 0x75-style block with a data size and data after its 11-byte header.
    ArchiveBuilder& dataBlock(std::uint8_t type, const Bytes& data);
    // The end-of-archive block 0x77 (7 bytes).
    ArchiveBuilder& endOfArchive();

    ArchiveBuilder& raw(const Bytes& bytes);

    // Offset that the next block will get in bytes().
    std::size_t size() const;

    Bytes bytes() const;
    bool saveTo(const std::string& path) const;

private:
    Marker marker_ = Marker::Rar;
    std::uint16_t mainFlags_ = 0;
    std::uint16_t mainHeadSize_ = 13;
    Bytes body_;
};

}  // namespace testsupport

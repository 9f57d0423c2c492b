/*
 * Assembles RAR archives in memory, with header fields that can be set to disagree with the
 * content. Each block call appends a sealed header and its data to body_ in call order, with file
 * and block doing the work for the shorter forms. The marker and main header are kept as settings
 * and written only when bytes puts them in front of body_, so the setters may be called at any
 * point before that. saveTo writes the same bytes to disk.
 */
#include "support/archive_builder.h"

#include <fstream>

#include "format/little_endian.h"

namespace testsupport {

namespace {

using rar::put16;
using rar::put32;

// Fills in the CRC field (bytes 0 and 1) of the header at `start`, which
// runs to the end of `out`.
void sealHeader(Bytes& out, std::size_t start)
{
    // The checksum skips its own two bytes and keeps the low 16 bits of the CRC-32. As it runs to
    // the end of the buffer, a header must be sealed before its data is appended.
    const std::uint32_t crc = crc32(out.data() + start + 2, out.size() - start - 2);
    out[start] = static_cast<std::uint8_t>(crc);
    out[start + 1] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace

// Bitwise CRC-32 in the reflected form, low bit first. Empty input gives 0, and the text
// "123456789" gives 0xCBF43926.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Packs the date into the high half and the time into the low half. Seconds are halved, so odd
// ones round down: 2000-01-02 03:04:06 and 03:04:07 both give 0x28221883. Years count from 1980
// and no field is range-checked.
std::uint32_t dosTime(int year, int month, int day, int hour, int minute, int second)
{
    const std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
    const std::uint32_t time = static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

ArchiveBuilder& ArchiveBuilder::setMarker(Marker marker)
{
    marker_ = marker;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::setSolid(bool solid)
{
    // Touches the solid bit alone, whereas setMainFlags replaces the whole word, so a later
    // setMainFlags overrides this choice.
    mainFlags_ = static_cast<std::uint16_t>(solid ? mainFlags_ | 0x0008 : mainFlags_ & ~0x0008);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::setMainFlags(std::uint16_t mainFlags)
{
    mainFlags_ = mainFlags;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::setMainHeaderSize(std::uint16_t headSize)
{
    // The value is declared as given. Above 13 the header is padded to match; below 13 it still
    // occupies 13 bytes.
    mainHeadSize_ = headSize;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::file(const FileHeaderFields& f, const Bytes& data)
{
    const std::size_t start = body_.size();
    // A negative override means the size is derived from the name. An override changes only the
    // declared number: the name is still written in full.
    const std::uint32_t nameSize = f.nameSizeOverride >= 0
                                       ? static_cast<std::uint32_t>(f.nameSizeOverride)
                                       : static_cast<std::uint32_t>(f.name.size());
    // The fixed fields take 32 bytes, so the name "a.txt" gives a header size of 37.
    const std::uint32_t headSize = f.headSizeOverride >= 0
                                       ? static_cast<std::uint32_t>(f.headSizeOverride)
                                       : 32 + static_cast<std::uint32_t>(f.name.size());
    put16(body_, 0);
    body_.push_back(0x74);
    put16(body_, f.flags);
    put16(body_, headSize);
    // Both sizes come from the fields and not from data, so a caller can declare a length other
    // than the one appended.
    put32(body_, f.packSize);
    put32(body_, f.unpSize);
    body_.push_back(f.hostOs);
    put32(body_, f.fileCrc);
    put32(body_, f.fileTime);
    body_.push_back(f.unpVer);
    body_.push_back(f.method);
    put16(body_, nameSize);
    put32(body_, f.attributes);
    body_.insert(body_.end(), f.name.begin(), f.name.end());
    // Sealed after any overrides are in place, so even a header with false sizes carries a
    // matching checksum.
    sealHeader(body_, start);
    body_.insert(body_.end(), data.begin(), data.end());
    return *this;
}

ArchiveBuilder& ArchiveBuilder::storedFile(const std::string& name, const Bytes& data,
                                           std::uint16_t extraFlags)
{
    FileHeaderFields f;
    f.name = name;
    // Extra flags are added to the defaults of FileHeaderFields and cannot clear any of them.
    f.flags = static_cast<std::uint16_t>(f.flags | extraFlags);
    f.packSize = f.unpSize = static_cast<std::uint32_t>(data.size());
    f.fileCrc = crc32(data);
    f.method = kMethodStored;
    return file(f, data);
}

ArchiveBuilder& ArchiveBuilder::storedFile(const std::string& name, const std::string& text,
                                           std::uint16_t extraFlags)
{
    return storedFile(name, bytesOf(text), extraFlags);
}

ArchiveBuilder& ArchiveBuilder::packedFile(const std::string& name, const Bytes& packed,
                                           const Bytes& original, std::uint16_t extraFlags)
{
    FileHeaderFields f;
    f.name = name;
    f.flags = static_cast<std::uint16_t>(f.flags | extraFlags);
    f.packSize = static_cast<std::uint32_t>(packed.size());
    f.unpSize = static_cast<std::uint32_t>(original.size());
    // The CRC and unpacked size describe the original bytes, while packSize counts the packed
    // ones. Nothing is compressed here; the caller supplies both forms.
    f.fileCrc = crc32(original);
    f.method = kMethodPacked;
    return file(f, packed);
}

ArchiveBuilder& ArchiveBuilder::directory(const std::string& name)
{
    FileHeaderFields f;
    f.name = name;
    // Assigned outright, so the default flags do not carry over as they do for files.
    f.flags = flags::kHasData | flags::kDirectory;
    f.attributes = 0x10;
    f.method = kMethodStored;
    return file(f);
}

ArchiveBuilder& ArchiveBuilder::block(std::uint8_t type, std::uint16_t blockFlags,
                                      const Bytes& headerRest, const Bytes& data,
                                      int headSizeOverride)
{
    const std::size_t start = body_.size();
    // The common header is 7 bytes: checksum 2, type 1, flags 2, size 2. Four bytes of headerRest
    // make it 11.
    const std::uint32_t headSize = headSizeOverride >= 0
                                       ? static_cast<std::uint32_t>(headSizeOverride)
                                       : 7 + static_cast<std::uint32_t>(headerRest.size());
    put16(body_, 0);
    body_.push_back(type);
    put16(body_, blockFlags);
    put16(body_, headSize);
    body_.insert(body_.end(), headerRest.begin(), headerRest.end());
    sealHeader(body_, start);
    body_.insert(body_.end(), data.begin(), data.end());
    return *this;
}

ArchiveBuilder& ArchiveBuilder::dataBlock(std::uint8_t type, const Bytes& data)
{
    Bytes rest;
    // The data length must directly follow the common header, and it counts towards the header
    // size and checksum.
    put32(rest, static_cast<std::uint32_t>(data.size()));
    return block(type, flags::kHasData, rest, data);
}

ArchiveBuilder& ArchiveBuilder::endOfArchive() { return block(0x77, 0, {}); }

ArchiveBuilder& ArchiveBuilder::raw(const Bytes& bytes)
{
    // Appended as given, without header or checksum, which allows stray bytes between blocks or a
    // cut-off block at the end.
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::size_t ArchiveBuilder::size() const
{
    // Equals the length bytes would return, so it is also the offset of the next block, provided
    // the main header size is not changed afterwards.
    return 7 + (mainHeadSize_ > 13 ? mainHeadSize_ : 13) + body_.size();
}

Bytes ArchiveBuilder::bytes() const
{
    static const std::uint8_t kRar[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static const std::uint8_t kUniquE[7] = {'U', 'n', 'i', 'q', 'u', 'E', '!'};
    const std::uint8_t* marker = marker_ == Marker::Rar ? kRar : kUniquE;

    Bytes out(marker, marker + 7);
    put16(out, 0);
    out.push_back(0x73);
    put16(out, mainFlags_);
    put16(out, mainHeadSize_);
    put16(out, 0);
    put32(out, 0);
    // A declared size of 20 extends the output to 27 bytes, marker included. The zero padding has
    // to be there before sealing, as the checksum covers it.
    if (mainHeadSize_ > 13)
        out.resize(7 + mainHeadSize_, 0);
    sealHeader(out, 7);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
}

bool ArchiveBuilder::saveTo(const std::string& path) const
{
    const Bytes data = bytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    // A failed open leaves the stream in a failed state, in which write does nothing and the
    // result is false.
    return static_cast<bool>(file);
}

}  // namespace testsupport

#include "pack/archive_writer.h"

#include <algorithm>
#include <iterator>

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "format/little_endian.h"
#include "format/block_layout.h"

namespace pack {

namespace {

using namespace rar;  // the block layout

using rar::store16;
using rar::store32;

// The header CRC field: low 16 bits of the CRC-32 from the type byte on.
void sealHeader(std::vector<std::uint8_t>& out, std::size_t start)
{
    const std::size_t from = start + field::kHeadType;
    const std::uint32_t crc =
        crc32Of(out.data() + from, static_cast<std::uint32_t>(out.size() - from));
    store16(out.data() + start + field::kHeadCrc, crc & 0xFFFF);
}

struct PackedEntry {
    std::vector<std::uint8_t> bytes;
    std::uint8_t method = kMethodBest;
    bool continuesSolid = false;
};

void encrypt(std::vector<std::uint8_t>& bytes, const std::string& password)
{
    bytes.resize((bytes.size() + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize, 0);
    setCryptKey(password.c_str());
    for (std::size_t at = 0; at < bytes.size(); at += kCipherBlockSize)
        encryptBlock(bytes.data() + at);
}

}  // namespace

void orderEntries(std::vector<ArchiveInput>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ArchiveInput& a, const ArchiveInput& b) {
                         if (a.directory != b.directory)
                             return a.directory;
                         return a.name < b.name;
                     });
}

namespace {

using Progress = ProgressCallback;

Progress progressFrom(const Progress& progress, std::uint64_t base)
{
    if (!progress)
        return {};
    return [&progress, base](std::uint64_t done) { progress(base + done); };
}

// A solid archive: the files' bytes as one stream, cut back into entries.
// Every entry after the first packed one continues the state, empty ones
// included.
void packSolid(const std::vector<ArchiveInput>& entries, const StreamEncoderOptions& so,
               WriterStats& stats, const Progress& progress, std::vector<PackedEntry>& packed)
{
    std::vector<std::uint8_t> stream;
    std::vector<std::uint32_t> sizes;
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].directory || entries[i].data.empty())
            continue;
        stream.insert(stream.end(), entries[i].data.begin(), entries[i].data.end());
        sizes.push_back(static_cast<std::uint32_t>(entries[i].data.size()));
        owners.push_back(i);
    }
    auto out = encodeStream(stream.data(), sizes, so, stats, progressFrom(progress, 0));
    for (std::size_t k = 0; k < owners.size(); ++k) {
        packed[owners[k]].bytes = std::move(out[k]);
        packed[owners[k]].continuesSolid = k > 0;
    }
    bool seenPacked = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].directory)
            continue;
        if (!entries[i].data.empty())
            seenPacked = true;
        else if (seenPacked)
            packed[i].continuesSolid = true;
    }
}

// One stream per file; on its own an entry may be stored when packing does
// not pay.
void packEach(const std::vector<ArchiveInput>& entries, const StreamEncoderOptions& so,
              WriterStats& stats, const Progress& progress, std::vector<PackedEntry>& packed)
{
    std::uint64_t doneBefore = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].directory || entries[i].data.empty())
            continue;
        const std::vector<std::uint32_t> sizes{static_cast<std::uint32_t>(entries[i].data.size())};
        auto out = encodeStream(entries[i].data.data(), sizes, so, stats,
                                progressFrom(progress, doneBefore));
        doneBefore += entries[i].data.size();
        if (out[0].size() >= entries[i].data.size()) {
            packed[i].method = kMethodStored;
            packed[i].bytes = entries[i].data;
        } else {
            packed[i].bytes = std::move(out[0]);
        }
    }
}

void appendMainHeader(std::vector<std::uint8_t>& archive, bool solid)
{
    std::uint8_t head[kMainHeaderSize] = {};  // the reserved fields stay zero
    head[field::kHeadType] = kMainHeaderType;
    store16(head + field::kHeadFlags, solid ? kArchiveSolid : 0);
    store16(head + field::kHeadSize, kMainHeaderSize);
    const std::size_t start = archive.size();
    archive.insert(archive.end(), std::begin(head), std::end(head));
    sealHeader(archive, start);
}

// The entry's header and its packed bytes (encrypted here when a password
// is given), with the statistics of what was written.
void appendEntry(std::vector<std::uint8_t>& archive, const ArchiveInput& e, PackedEntry& p,
                 const WriterOptions& options, WriterStats& stats)
{
    const bool encrypted = !options.password.empty();
    std::uint16_t flags = kBlockHasData;
    std::uint32_t attributes = kAttributeArchive;
    if (e.directory) {
        flags |= kFileDirectoryDictionary;
        attributes = kAttributeDirectory;
        ++stats.directories;
    } else {
        flags |= kFileDictionary1M;
        if (e.readOnly)
            attributes |= kAttributeReadOnly;
        if (p.continuesSolid)
            flags |= kFileSolid;
        ++stats.files;
        if (encrypted) {
            flags |= kFileEncrypted;
            ++stats.encryptedEntries;
            if (!p.bytes.empty())
                encrypt(p.bytes, options.password);
        }
        if (!e.data.empty())
            ++(p.method == kMethodStored ? stats.storedEntries : stats.packedEntries);
    }
    const std::uint8_t method =
        p.method == kMethodStored ? kMethodStored : kMethodStored + options.method;
    std::uint8_t head[kFileHeaderSize] = {};  // the CRC is sealed in below
    head[field::kHeadType] = kFileHeaderType;
    store16(head + field::kHeadFlags, flags);
    store16(head + field::kHeadSize, static_cast<std::uint32_t>(kFileHeaderSize + e.name.size()));
    store32(head + field::kPackSize, static_cast<std::uint32_t>(p.bytes.size()));
    store32(head + field::kUnpSize, static_cast<std::uint32_t>(e.data.size()));
    head[field::kHostOs] = kHostWin32;
    store32(head + field::kFileCrc,
            e.directory ? 0 : crc32Of(e.data.data(), static_cast<std::uint32_t>(e.data.size())));
    store32(head + field::kFileTime, e.dosTime);
    head[field::kUnpVer] = kNewestUnpackVersion;
    head[field::kMethod] = method;
    store16(head + field::kNameSize, static_cast<std::uint32_t>(e.name.size()));
    store32(head + field::kAttributes, attributes);
    const std::size_t start = archive.size();
    archive.insert(archive.end(), std::begin(head), std::end(head));
    archive.insert(archive.end(), e.name.begin(), e.name.end());
    sealHeader(archive, start);
    archive.insert(archive.end(), p.bytes.begin(), p.bytes.end());
    stats.inputBytes += e.data.size();
    stats.packedBytes += p.bytes.size();
    // The packed data now lives in the archive alone.
    std::vector<std::uint8_t>().swap(p.bytes);
}

}  // namespace

std::vector<std::uint8_t> buildArchive(const std::vector<ArchiveInput>& entries,
                                       const WriterOptions& options, WriterStats& stats,
                                       const ProgressCallback& progress)
{
    buildCrcTable();
    std::vector<PackedEntry> packed(entries.size());
    if (options.method == 0) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            packed[i].method = kMethodStored;
            packed[i].bytes = entries[i].data;
        }
    } else {
        StreamEncoderOptions so;
        so.level = options.method;
        // Encrypted data comes in whole cipher blocks.
        so.packedAlignment = !options.password.empty() ? kCipherBlockSize : 1;
        so.tablesAtEntryEnd = options.tablesAtEntryEnd;
        so.threads = options.threads;
        if (options.solid)
            packSolid(entries, so, stats, progress, packed);
        else
            packEach(entries, so, stats, progress, packed);
    }

    std::size_t archiveSize = sizeof kMarker + kMainHeaderSize;
    for (std::size_t i = 0; i < entries.size(); ++i)
        archiveSize += kFileHeaderSize + entries[i].name.size() + packed[i].bytes.size() +
                       kCipherBlockSize;  // room for the cipher's padding
    std::vector<std::uint8_t> archive;
    archive.reserve(archiveSize);
    archive.assign(std::begin(kMarker), std::end(kMarker));
    appendMainHeader(archive, options.solid);
    for (std::size_t i = 0; i < entries.size(); ++i)
        appendEntry(archive, entries[i], packed[i], options, stats);
    return archive;
}

}  // namespace pack

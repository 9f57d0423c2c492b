#include "pack/archive_writer.h"

#include <algorithm>
#include <iterator>

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "format/block_layout.h"
#include "format/little_endian.h"
#include "pack/entry_crc_source.h"

namespace pack {

namespace {

using namespace rar;  // the block layout

using rar::store16;
using rar::store32;

// The header CRC field: low 16 bits of the CRC-32 from the type byte on.
void sealHeader(std::vector<std::uint8_t>& head)
{
    const std::uint32_t crc = crc32Of(head.data() + field::kHeadType,
                                      static_cast<std::uint32_t>(head.size() - field::kHeadType));
    store16(head.data() + field::kHeadCrc, crc & 0xFFFF);
}

using Progress = ProgressCallback;

Progress progressFrom(const Progress& progress, std::uint64_t base)
{
    if (!progress)
        return {};
    return [&progress, base](std::uint64_t done) { progress(base + done); };
}

// A stream's part seen as a stream of its own: one entry of a non-solid
// archive. Nothing is released before the entry is done, since an entry
// that does not pack is stored as it is.
class EntrySource : public StreamSource {
public:
    EntrySource(StreamSource& stream, std::size_t offset) : stream_(stream), offset_(offset) {}
    const std::uint8_t* data() const override { return stream_.data() + offset_; }
    void require(std::size_t end) override { stream_.require(offset_ + end); }
    void release(std::size_t) override {}

private:
    StreamSource& stream_;
    std::size_t offset_;
};

// Writes the entries in order as their packed data becomes final.
class EntryWriter {
public:
    EntryWriter(const std::vector<ArchiveInput>& entries, const std::vector<std::uint32_t>& sizes,
                const EntryCrcSource& crcs, const WriterOptions& options, ArchiveSink& sink,
                WriterStats& stats)
        : entries_(entries), sizes_(sizes), crcs_(crcs), options_(options), sink_(sink),
          stats_(stats)
    {}

    void mainHeader()
    {
        put(kMarker, sizeof kMarker);
        std::vector<std::uint8_t> head(kMainHeaderSize, 0);  // the reserved fields stay zero
        head[field::kHeadType] = kMainHeaderType;
        store16(head.data() + field::kHeadFlags, options_.solid ? kArchiveSolid : 0);
        store16(head.data() + field::kHeadSize, kMainHeaderSize);
        sealHeader(head);
        put(head.data(), head.size());
    }

    // Entries before `index` that carry no packed data (folders, empty
    // files) are written first.
    void entry(std::size_t index, std::vector<std::uint8_t>& bytes, bool stored)
    {
        flushUpTo(index);
        begin(index);
        if (!bytes.empty())
            encrypt(bytes);
        const std::vector<std::uint8_t> head = header(index, bytes.size(), stored);
        put(head.data(), head.size());
        put(bytes.data(), bytes.size());
        count(index, bytes.size(), stored);
        next_ = index + 1;
    }

    // A packed entry given in pieces: its header goes first as a
    // placeholder and is written again once the last piece is in.
    void piece(std::size_t index, std::vector<std::uint8_t>& bytes, bool last)
    {
        if (!streaming_) {
            flushUpTo(index);
            begin(index);
            streaming_ = true;
            headerAt_ = written_;
            streamedBytes_ = 0;
            const std::vector<std::uint8_t> placeholder = header(index, 0, false);
            put(placeholder.data(), placeholder.size());
        }
        if (!bytes.empty())
            encrypt(bytes);
        put(bytes.data(), bytes.size());
        streamedBytes_ += bytes.size();
        if (!last)
            return;
        const std::vector<std::uint8_t> head = header(index, streamedBytes_, false);
        sink_.rewrite(headerAt_, head.data(), head.size());
        count(index, streamedBytes_, false);
        streaming_ = false;
        next_ = index + 1;
    }

    void finish() { flushUpTo(entries_.size()); }

private:
    void put(const std::uint8_t* bytes, std::size_t size)
    {
        sink_.write(bytes, size);
        written_ += size;
    }

    void flushUpTo(std::size_t index)
    {
        std::vector<std::uint8_t> none;
        while (next_ < index)
            entry(next_, none, false);  // moves next_ on
    }

    // In a solid archive every file after the first packed one continues
    // the state, empty ones included.
    bool continuesSolid(std::size_t index) const
    {
        return options_.solid && options_.method != 0 && packedSeen_ &&
               !(sizes_[index] != 0 && firstPacked_ == index);
    }

    bool encrypted() const { return !options_.password.empty(); }

    // Before an entry's header: whether it is the first with data, and the
    // cipher keyed afresh for its data.
    void begin(std::size_t index)
    {
        const ArchiveInput& e = entries_[index];
        if (!e.directory && sizes_[index] != 0 && !packedSeen_) {
            packedSeen_ = true;
            firstPacked_ = index;
        }
        if (!e.directory && encrypted())
            setCryptKey(options_.password.c_str());
    }

    // Encrypts in place, padded to whole cipher blocks; the entry's pieces
    // come in order, whole blocks but for the last.
    void encrypt(std::vector<std::uint8_t>& bytes) const
    {
        if (!encrypted())
            return;
        bytes.resize((bytes.size() + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize,
                     0);
        for (std::size_t at = 0; at < bytes.size(); at += kCipherBlockSize)
            encryptBlock(bytes.data() + at);
    }

    // The entry's header, for `packSize` bytes of packed data.
    std::vector<std::uint8_t> header(std::size_t index, std::size_t packSize, bool stored) const
    {
        const ArchiveInput& e = entries_[index];
        const std::uint32_t size = sizes_[index];
        std::uint16_t flags = kBlockHasData;
        std::uint32_t attributes = kAttributeArchive;
        if (e.directory) {
            flags |= kFileDirectoryDictionary;
            attributes = kAttributeDirectory;
        } else {
            flags |= kFileDictionary1M;
            if (e.readOnly)
                attributes |= kAttributeReadOnly;
            if (continuesSolid(index))
                flags |= kFileSolid;
            if (encrypted())
                flags |= kFileEncrypted;
        }
        const bool storedMethod = stored || options_.method == 0;
        const std::uint8_t method =
            storedMethod ? kMethodStored
                         : static_cast<std::uint8_t>(kMethodStored + options_.method);
        std::vector<std::uint8_t> head(kFileHeaderSize, 0);  // the CRC is sealed in below
        head.reserve(kFileHeaderSize + e.name.size());
        std::uint8_t* h = head.data();
        h[field::kHeadType] = kFileHeaderType;
        store16(h + field::kHeadFlags, flags);
        store16(h + field::kHeadSize, static_cast<std::uint32_t>(kFileHeaderSize + e.name.size()));
        store32(h + field::kPackSize, static_cast<std::uint32_t>(packSize));
        store32(h + field::kUnpSize, size);
        h[field::kHostOs] = kHostWin32;
        store32(h + field::kFileCrc, e.directory ? 0 : crcs_.crcOf(index));
        store32(h + field::kFileTime, e.dosTime);
        h[field::kUnpVer] = kNewestUnpackVersion;
        h[field::kMethod] = method;
        store16(h + field::kNameSize, static_cast<std::uint32_t>(e.name.size()));
        store32(h + field::kAttributes, attributes);
        head.insert(head.end(), e.name.begin(), e.name.end());
        sealHeader(head);
        return head;
    }

    void count(std::size_t index, std::size_t packSize, bool stored)
    {
        const std::uint32_t size = sizes_[index];
        if (entries_[index].directory) {
            ++stats_.directories;
        } else {
            ++stats_.files;
            if (encrypted())
                ++stats_.encryptedEntries;
            if (size != 0)
                ++(stored ? stats_.storedEntries : stats_.packedEntries);
        }
        stats_.inputBytes += size;
        stats_.packedBytes += packSize;
    }

    const std::vector<ArchiveInput>& entries_;
    const std::vector<std::uint32_t>& sizes_;
    const EntryCrcSource& crcs_;
    const WriterOptions& options_;
    ArchiveSink& sink_;
    WriterStats& stats_;
    std::size_t next_ = 0;
    bool packedSeen_ = false;
    std::size_t firstPacked_ = 0;
    std::uint64_t written_ = 0;  // bytes given to the sink
    bool streaming_ = false;     // an entry's pieces are coming
    std::uint64_t headerAt_ = 0;
    std::uint64_t streamedBytes_ = 0;
};

StreamEncoderOptions encoderOptions(const WriterOptions& options)
{
    StreamEncoderOptions so;
    so.level = options.method;
    // Encrypted data comes in whole cipher blocks.
    so.packedAlignment = !options.password.empty() ? kCipherBlockSize : 1;
    so.tablesAtEntryEnd = options.tablesAtEntryEnd;
    so.threads = options.threads;
    return so;
}

// A solid archive: the files' bytes as one stream, cut back into entries.
void packSolid(const std::vector<std::uint32_t>& sizes, EntryCrcSource& source,
               const WriterOptions& options, EntryWriter& writer, WriterStats& stats,
               const Progress& progress)
{
    std::vector<std::uint32_t> streamSizes;
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0)
            continue;
        streamSizes.push_back(sizes[i]);
        owners.push_back(i);
    }
    encodeStream(
        source, streamSizes, encoderOptions(options), stats,
        [&](std::size_t k, std::vector<std::uint8_t>& piece, bool last) {
            writer.piece(owners[k], piece, last);
        },
        progressFrom(progress, 0));
}

// One stream per file; on its own an entry may be stored when packing does
// not pay. Method 0 stores every file.
void packEach(const std::vector<std::uint32_t>& sizes, EntryCrcSource& source,
              const WriterOptions& options, EntryWriter& writer, WriterStats& stats,
              const Progress& progress)
{
    const StreamEncoderOptions so = encoderOptions(options);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0)
            continue;
        const std::size_t end = offset + sizes[i];
        std::vector<std::uint8_t> packed;
        if (options.method != 0) {
            EntrySource entry(source, offset);
            encodeStream(
                entry, {sizes[i]}, so, stats,
                [&packed](std::size_t, std::vector<std::uint8_t>& piece, bool) {
                    packed.insert(packed.end(), piece.begin(), piece.end());
                },
                progressFrom(progress, offset));
        }
        const bool stored = options.method == 0 || packed.size() >= sizes[i];
        if (stored) {
            source.require(end);
            packed.assign(source.data() + offset, source.data() + end);
        }
        source.require(end);  // the CRC covers every byte
        source.release(end);
        writer.entry(i, packed, stored);
        offset = end;
    }
}

}  // namespace

bool comesFirstInArchive(const ArchiveInput& a, const ArchiveInput& b)
{
    if (a.directory != b.directory)
        return a.directory;
    return a.name < b.name;
}

void orderEntries(std::vector<ArchiveInput>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), comesFirstInArchive);
}

void writeArchive(const std::vector<ArchiveInput>& entries, const std::vector<std::uint32_t>& sizes,
                  StreamSource& source, const WriterOptions& options, ArchiveSink& sink,
                  WriterStats& stats, const ProgressCallback& progress)
{
    buildCrcTable();
    EntryCrcSource crcSource(source, sizes);
    EntryWriter writer(entries, sizes, crcSource, options, sink, stats);
    writer.mainHeader();
    if (options.method != 0 && options.solid)
        packSolid(sizes, crcSource, options, writer, stats, progress);
    else
        packEach(sizes, crcSource, options, writer, stats, progress);
    writer.finish();
}

std::vector<std::uint8_t> buildArchive(const std::vector<ArchiveInput>& entries,
                                       const WriterOptions& options, WriterStats& stats,
                                       const ProgressCallback& progress)
{
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint8_t> stream;
    std::size_t archiveSize = sizeof kMarker + kMainHeaderSize;
    for (const ArchiveInput& e : entries) {
        sizes.push_back(e.directory ? 0 : static_cast<std::uint32_t>(e.data.size()));
        if (!e.directory)
            stream.insert(stream.end(), e.data.begin(), e.data.end());
        archiveSize += kFileHeaderSize + e.name.size() + e.data.size() + kCipherBlockSize;
    }
    MemoryStreamSource source(stream.data());
    std::vector<std::uint8_t> archive;
    archive.reserve(archiveSize);
    VectorArchiveSink sink(archive);
    writeArchive(entries, sizes, source, options, sink, stats, progress);
    return archive;
}

}  // namespace pack

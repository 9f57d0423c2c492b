/*
 * Mutates RAR archives for fuzzing so that the result often still parses as a chain of blocks.
 * mutateArchive walks the input with findBlocks, then makes one edit: raw bytes through the
 * caller's byte mutator, a header field, packed data, a file name, or the order and presence of
 * blocks. The edits work on a copy, with block positions measured before the edit, so those
 * positions are good for one edit only. Edits to data and names carry their change in length into
 * the size fields, which keeps the later blocks reachable. Last, fixHeaderCrcs usually recomputes
 * the header checksums, finding the blocks afresh because they may have moved.
 */
#include "archive_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "archive/crc32.h"
#include "format/block_layout.h"
#include "format/little_endian.h"

namespace fuzzsupport {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Random = std::minstd_rand;
namespace field = rar::field;

constexpr std::uint32_t kHeadBytes = 7;  // CRC, type, flags, header size

// A number from 0 to bound - 1. A bound of 0 gives 0 instead of dividing by zero, and
// mutateStructure relies on that when the main header is the only block.
std::uint32_t below(Random& random, std::uint32_t bound)
{
    return bound == 0 ? 0 : static_cast<std::uint32_t>(random() % bound);
}

bool oneIn(Random& random, std::uint32_t n) { return below(random, n) == 0; }

std::uint32_t loadField(const std::uint8_t* p, std::uint32_t width)
{
    return width == 1 ? p[0] : width == 2 ? rar::load16(p) : rar::load32(p);
}

// Keeps just the low bytes that fit the width, so callers may pass a sum that has wrapped around.
void storeField(std::uint8_t* p, std::uint32_t width, std::uint32_t value)
{
    if (width == 1)
        p[0] = static_cast<std::uint8_t>(value);
    else if (width == 2)
        rar::store16(p, value);
    else
        rar::store32(p, value);
}

// A block of the file type whose header is too short for the fixed fields does not count, so
// callers can take those fields to belong to the header.
bool isFileHeader(const ArchiveBlock& b)
{
    return b.type == rar::kFileHeaderType && b.headSize >= rar::kFileHeaderSize;
}

// Where the block's bytes end inside the archive.
std::size_t spanEnd(const ArchiveBlock& b, std::size_t size)
{
    // The sum can wrap where size_t has 32 bits, as dataSize comes straight from the archive; a
    // wrapped end is treated like one past the archive. With start 100, header 40, data 1000 and
    // an archive of 500 bytes, the end is 500.
    const std::size_t end = b.start + b.headSize + b.dataSize;
    return end < b.start || end > size ? size : end;
}

// A header field's place, counted from the start of its block, and its width of 1, 2 or 4 bytes.
struct Field {
    std::uint32_t offset;
    std::uint32_t width;
};

// The fields a block's header has, by its kind.
std::vector<Field> fieldsOf(const ArchiveBlock& b, bool mainHeader)
{
    // These three are in the head of every block. The CRC is not offered, since fixHeaderCrcs
    // would overwrite a change to it most of the time.
    std::vector<Field> fields = {
        {field::kHeadType, 1}, {field::kHeadFlags, 2}, {field::kHeadSize, 2}};
    if (mainHeader) {
        fields.push_back({field::kMainReserved1, 2});
        fields.push_back({field::kMainReserved2, 4});
    } else if (isFileHeader(b)) {
        for (const Field f :
             {Field{field::kPackSize, 4}, Field{field::kUnpSize, 4}, Field{field::kHostOs, 1},
              Field{field::kFileCrc, 4}, Field{field::kFileTime, 4}, Field{field::kUnpVer, 1},
              Field{field::kMethod, 1}, Field{field::kNameSize, 2}, Field{field::kAttributes, 4}})
            fields.push_back(f);
    } else {
        // Other blocks, and file headers too short for isFileHeader, offer the one further field
        // that findBlocks reads when the flags announce data.
        fields.push_back({field::kPackSize, 4});
    }
    return fields;
}

// A new value for a field: near the old one, one bit away, a value the
// reader treats specially, or anything.
std::uint32_t newFieldValue(Random& random, const Field& f, std::uint32_t old, std::size_t size)
{
    // Width 1 gives 0xFF and width 2 gives 0xFFFF. Width 4 is handled apart because shifting a
    // 32-bit value by 32 is undefined.
    const std::uint32_t mask = f.width == 4 ? 0xFFFFFFFFu : (1u << (8 * f.width)) - 1;
    // Four draws in six change the value without regard to the field's meaning; the other two go
    // on to the values picked by field below.
    switch (below(random, 6)) {
    case 0: return static_cast<std::uint32_t>(random() ^ random() << 16) & mask;
    case 1: return (old ^ 1u << below(random, 8 * f.width)) & mask;
    // Steps of 1 to 16 up, or down in the next case, wrap within the field: 250 plus 10 in a
    // one-byte field becomes 4.
    case 2: return (old + 1 + below(random, 16)) & mask;
    case 3: return (old - 1 - below(random, 16)) & mask;
    default: break;
    }
    switch (f.offset) {
    case field::kHeadType: {
        static const std::uint8_t types[] = {rar::kMainHeaderType,
                                             rar::kFileHeaderType,
                                             rar::kEndOfArchiveType,
                                             0x75,
                                             0x76,
                                             0x78,
                                             0x7A};
        return types[below(random, sizeof types)];
    }
    case field::kHeadFlags: {
        static const std::uint16_t bits[] = {rar::kBlockHasData,
                                             rar::kFileEncrypted,
                                             rar::kFileSolid,
                                             rar::kArchiveSolid,
                                             rar::kFileDirectoryDictionary,
                                             rar::kFileDictionary1M,
                                             0x4000,
                                             0x0001,
                                             0x0002};
        return (old ^ bits[below(random, sizeof bits / sizeof bits[0])]) & mask;
    }
    // Runs from one below the oldest version to eight above it, so that both sides of the lower
    // limit are tried.
    case field::kUnpVer: return rar::kOldestUnpackVersion - 1 + below(random, 10);
    case field::kMethod: return rar::kMethodStored + below(random, 7);
    case field::kAttributes: return old ^ rar::kAttributeDirectory;
    default: break;
    }
    // Fields without a case of their own get a boundary value half of the time, cut to their
    // width, and otherwise the archive's own length, which puts sizes close to the end of the
    // input.
    static const std::uint32_t edges[] = {
        0,          1,           0x7FFF,      0x8000,   0xFFFF,
        0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 1u << 20, (1u << 20) + 1};
    if (oneIn(random, 2))
        return edges[below(random, sizeof edges / sizeof edges[0])] & mask;
    return static_cast<std::uint32_t>(size) & mask;
}

void mutateField(Random& random, Bytes& a, const std::vector<ArchiveBlock>& blocks)
{
    // The list has at least the main header here, as mutateArchive takes the plain byte path when
    // it is empty. Index 0 is that main header.
    const std::size_t index = below(random, static_cast<std::uint32_t>(blocks.size()));
    const ArchiveBlock& b = blocks[index];
    const std::vector<Field> fields = fieldsOf(b, index == 0);
    const Field f = fields[below(random, static_cast<std::uint32_t>(fields.size()))];
    // The last block's header may run past the end of the archive; a field lying out there is left
    // alone.
    if (b.start + f.offset + f.width > a.size())
        return;
    std::uint8_t* at = a.data() + b.start + f.offset;
    storeField(at, f.width, newFieldValue(random, f, loadField(at, f.width), a.size()));
}

// Blocks whose data lies (at least in part) in the archive.
std::vector<std::size_t> blocksWithData(const std::vector<ArchiveBlock>& blocks, std::size_t size)
{
    std::vector<std::size_t> found;
    // Starts after the main header, for which findBlocks records no data.
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const ArchiveBlock& b = blocks[i];
        if (b.dataSize != 0 && b.start + b.headSize < size &&
            b.start + field::kPackSize + 4 <= size)
            found.push_back(i);
    }
    return found;
}

// Replaces a[from, to) by the bytes the byte mutator makes of them, at
// most `grow` more; returns the change in length.
std::ptrdiff_t mutateRange(Bytes& a, std::size_t from, std::size_t to, std::size_t maxSize,
                           std::size_t grow, ByteMutator mutate)
{
    const std::size_t length = to - from;
    // What the archive may still grow by. With a limit of 1000, an archive of 900, a range of 50
    // and grow at 256, room is 100 and the piece may reach 150 bytes.
    const std::size_t room = maxSize > a.size() ? maxSize - a.size() : 0;
    Bytes piece(a.begin() + static_cast<std::ptrdiff_t>(from),
                a.begin() + static_cast<std::ptrdiff_t>(to));
    const std::size_t most = length + std::min(room, grow);
    if (most == 0)
        return 0;
    std::size_t made = length;
    // An empty range, such as an empty name, is given one zero byte so that the mutator has
    // something to work on. The change in length is still counted from 0.
    if (length == 0) {
        piece.push_back(0);
        made = 1;
    }
    // The mutator writes in place up to its limit, so the memory must be there before the call;
    // the piece is then cut to the length it reports.
    piece.resize(most);
    made = mutate(piece.data(), made, most);
    piece.resize(std::min(made, most));
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(from),
            a.begin() + static_cast<std::ptrdiff_t>(to));
    a.insert(a.begin() + static_cast<std::ptrdiff_t>(from), piece.begin(), piece.end());
    return static_cast<std::ptrdiff_t>(piece.size()) - static_cast<std::ptrdiff_t>(length);
}

void addToField(Bytes& a, std::size_t at, std::uint32_t width, std::ptrdiff_t delta)
{
    if (at + width > a.size())
        return;
    // A negative change works through unsigned wraparound: 10 with a delta of -3 adds 0xFFFFFFFD
    // and gives 7.
    storeField(a.data() + at, width,
               loadField(a.data() + at, width) + static_cast<std::uint32_t>(delta));
}

// The packed data of one entry, mutated as bytes; the packed size follows.
void mutateData(Random& random, Bytes& a, const std::vector<ArchiveBlock>& blocks,
                std::size_t maxSize, ByteMutator mutate)
{
    const std::vector<std::size_t> candidates = blocksWithData(blocks, a.size());
    if (candidates.empty())
        return;
    // Refers into the block list, not the archive bytes, so it stays valid while the archive is
    // resized.
    const ArchiveBlock& b =
        blocks[candidates[below(random, static_cast<std::uint32_t>(candidates.size()))]];
    const std::size_t from = b.start + b.headSize;
    const std::size_t to = spanEnd(b, a.size());
    const std::ptrdiff_t delta = mutateRange(a, from, to, maxSize, 256, mutate);
    // Changes the declared size by the difference instead of setting it to the bytes present, so
    // data that was cut off stays cut off by as much: 1000 declared with 300 present, grown by 10,
    // becomes 1010 declared. The field lies before the data, so the edit has not moved it.
    addToField(a, b.start + field::kPackSize, 4, delta);
}

// A file header's name: mutated as bytes, made another entry's (in another
// spelling that matches it), or made longer than the limit. The name and
// header sizes follow.
void mutateName(Random& random, Bytes& a, const std::vector<ArchiveBlock>& blocks,
                std::size_t maxSize, ByteMutator mutate)
{
    std::vector<std::size_t> files;
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const ArchiveBlock& b = blocks[i];
        // The whole header must lie in the archive and the name inside the header. The ranges
        // taken from these blocks below, for the name replaced and the name copied, rest on this
        // check.
        if (isFileHeader(b) && b.start + b.headSize <= a.size() &&
            rar::kFileHeaderSize + rar::load16(a.data() + b.start + field::kNameSize) <= b.headSize)
            files.push_back(i);
    }
    if (files.empty())
        return;
    const ArchiveBlock& b = blocks[files[below(random, static_cast<std::uint32_t>(files.size()))]];
    const std::size_t from = b.start + rar::kFileHeaderSize;
    const std::size_t to = from + rar::load16(a.data() + b.start + field::kNameSize);
    Bytes name;
    switch (below(random, 3)) {
    case 0: {
        // The name is part of the header, so both sizes take the same change; otherwise the
        // entry's data would no longer begin where the header ends.
        const std::ptrdiff_t delta = mutateRange(a, from, to, maxSize, 32, mutate);
        addToField(a, b.start + field::kNameSize, 2, delta);
        addToField(a, b.start + field::kHeadSize, 2, delta);
        return;
    }
    case 1: {
        // May pick the same entry, in which case its own name is merely respelled. The name is
        // copied out before the archive is edited.
        const ArchiveBlock& other =
            blocks[files[below(random, static_cast<std::uint32_t>(files.size()))]];
        const std::size_t at = other.start + rar::kFileHeaderSize;
        name.assign(a.begin() + static_cast<std::ptrdiff_t>(at),
                    a.begin() + static_cast<std::ptrdiff_t>(
                                    at + rar::load16(a.data() + other.start + field::kNameSize)));
        // The same name to extraction by name: case and separators changed.
        for (std::uint8_t& c : name) {
            // Lower-case letters are raised about half of the time and every backslash is
            // replaced, so dir\a.txt can become DiR/A.txt or diR_a.TXT.
            if (c >= 'a' && c <= 'z' && oneIn(random, 2))
                c = static_cast<std::uint8_t>(c - 'a' + 'A');
            else if (c == '\\')
                c = oneIn(random, 2) ? '/' : '_';
        }
        break;
    }
    default:
        // Lengths run from two below the limit to three above it, so half of the draws exceed it
        // and the rest test the limit from inside.
        name.resize(rar::kMaxNameLength - 2 + below(random, 6));
        for (std::uint8_t& c : name)
            c = static_cast<std::uint8_t>('a' + below(random, 26));
        break;
    }
    // A name that would push the archive over maxSize is given up whole, since cutting the archive
    // to fit would lose bytes at its end.
    if (a.size() - (to - from) + name.size() > maxSize)
        return;
    const std::ptrdiff_t delta =
        static_cast<std::ptrdiff_t>(name.size()) - static_cast<std::ptrdiff_t>(to - from);
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(from),
            a.begin() + static_cast<std::ptrdiff_t>(to));
    a.insert(a.begin() + static_cast<std::ptrdiff_t>(from), name.begin(), name.end());
    addToField(a, b.start + field::kNameSize, 2, delta);
    addToField(a, b.start + field::kHeadSize, 2, delta);
}

Bytes spanOf(const Bytes& a, const ArchiveBlock& b)
{
    return Bytes(a.begin() + static_cast<std::ptrdiff_t>(b.start),
                 a.begin() + static_cast<std::ptrdiff_t>(spanEnd(b, a.size())));
}

// Blocks copied, dropped, swapped or cut short; an end block put in; the
// archive's solid flag or the entries' flags that continue a solid stream
// turned over.
void mutateStructure(Random& random, Bytes& a, const std::vector<ArchiveBlock>& blocks,
                     std::size_t maxSize)
{
    const std::uint32_t count = static_cast<std::uint32_t>(blocks.size());
    const std::size_t i = 1 + below(random, count - 1);  // a block after the main header
    // With the main header alone, i is 1 and out of range, so b is null and the cases that need a
    // block do nothing.
    const ArchiveBlock* b = count > 1 ? &blocks[i] : nullptr;
    const auto insertAt = [&a](std::size_t at, const Bytes& bytes) {
        a.insert(a.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    };
    switch (below(random, 7)) {
    case 0: {  // a copy of a block, after another
        if (b == nullptr)
            return;
        const Bytes copy = spanOf(a, *b);
        // May be the main header, which puts the copy ahead of all entries.
        const ArchiveBlock& after = blocks[below(random, count)];
        if (a.size() + copy.size() <= maxSize)
            insertAt(std::min(spanEnd(after, a.size()), a.size()), copy);
        return;
    }
    case 1:  // a block dropped
        if (b != nullptr)
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(b->start),
                    a.begin() + static_cast<std::ptrdiff_t>(spanEnd(*b, a.size())));
        return;
    case 2: {  // two neighbours swapped
        if (b == nullptr || i + 1 >= count)
            return;
        // Neighbours touch, because findBlocks starts each block where the one before it ends. The
        // two spans together therefore cover one stretch, and writing them back in the other order
        // changes no length.
        const Bytes first = spanOf(a, *b);
        const Bytes second = spanOf(a, blocks[i + 1]);
        Bytes swapped = second;
        swapped.insert(swapped.end(), first.begin(), first.end());
        std::copy(swapped.begin(), swapped.end(),
                  a.begin() + static_cast<std::ptrdiff_t>(b->start));
        return;
    }
    case 3: {  // cut short inside a block
        const ArchiveBlock& cut = blocks[below(random, count)];
        const std::size_t end = spanEnd(cut, a.size());
        // The + 1 allows both extremes: a block from 20 to 60 leaves an archive of 20 to 60 bytes.
        // Everything after the chosen block is lost too.
        a.resize(cut.start + below(random, static_cast<std::uint32_t>(end - cut.start + 1)));
        return;
    }
    case 4: {  // an end block
        // Just the seven head bytes, with the CRC left 0 for fixHeaderCrcs to fill in. Blocks may
        // still follow it, which tries what a reader does with entries after the end.
        Bytes end(kHeadBytes, 0);
        end[field::kHeadType] = rar::kEndOfArchiveType;
        rar::store16(end.data() + field::kHeadFlags, 0x4000);
        rar::store16(end.data() + field::kHeadSize, kHeadBytes);
        const ArchiveBlock& after = blocks[below(random, count)];
        if (a.size() + end.size() <= maxSize)
            insertAt(spanEnd(after, a.size()), end);
        return;
    }
    case 5:  // the archive solid or not
        a[blocks[0].start + field::kHeadFlags] ^= rar::kArchiveSolid;
        return;
    default:  // every entry continuing the stream, or none
    {
        const bool set = oneIn(random, 2);
        for (std::size_t k = 1; k < count; ++k) {
            if (!isFileHeader(blocks[k]))
                continue;
            // The flags are stored low byte first, and the solid bit is in that byte. It is inside
            // the archive, as findBlocks lists no block whose head bytes are cut off.
            std::uint8_t& low = a[blocks[k].start + field::kHeadFlags];
            low = static_cast<std::uint8_t>(set ? low | rar::kFileSolid : low & ~rar::kFileSolid);
        }
        return;
    }
    }
}

}  // namespace

// Lists the blocks in archive order, the main header first, or nothing when the input is too short
// for the marker and that header. Neither the marker nor the checksums are checked, so damaged
// archives can still be mutated as archives. The last block may claim more bytes than there are.
std::vector<ArchiveBlock> findBlocks(const std::uint8_t* data, std::size_t size)
{
    std::vector<ArchiveBlock> blocks;
    if (size < rar::kMarkerSize + rar::kMainHeaderSize)
        return blocks;
    const std::uint8_t* main = data + rar::kMarkerSize;
    // The main header's size is taken as it stands, even below seven, so code using block 0 must
    // not count on a sensible headSize.
    blocks.push_back(
        {rar::kMarkerSize, rar::load16(main + field::kHeadSize), 0, main[field::kHeadType]});
    std::size_t at = rar::kMarkerSize + blocks[0].headSize;
    // The cap bounds the work on inputs made of a great many tiny blocks.
    while (at + kHeadBytes <= size && blocks.size() < 4096) {
        const std::uint8_t* h = data + at;
        ArchiveBlock b{at, rar::load16(h + field::kHeadSize), 0, h[field::kHeadType]};
        // A header shorter than its own head cannot be stepped over sensibly; with size 0 the walk
        // would not move at all.
        if (b.headSize < kHeadBytes)
            break;
        if ((rar::load16(h + field::kHeadFlags) & rar::kBlockHasData) &&
            at + field::kPackSize + 4 <= size)
            b.dataSize = rar::load32(h + field::kPackSize);
        blocks.push_back(b);
        // The block is already listed when this is tested, so one reaching past the end is kept
        // and ends the walk. The comparison with at catches a sum that wrapped.
        const std::size_t next = at + b.headSize + b.dataSize;
        if (next <= at || next > size)
            break;
        at = next;
    }
    return blocks;
}

void fixHeaderCrcs(std::uint8_t* data, std::size_t size)
{
    // A static's initializer runs once, on the first call, so the table is ready before the first
    // checksum and is not rebuilt for each input.
    static const bool tableBuilt = (buildCrcTable(), true);
    (void)tableBuilt;
    for (const ArchiveBlock& b : findBlocks(data, size)) {
        // Skips headers that are cut off, and a main header too small to have bytes after the CRC,
        // for which the subtraction below would give 0 or wrap.
        if (b.headSize <= field::kHeadType || b.start + b.headSize > size)
            continue;
        // The checksum covers the header from the type byte to its end, without the CRC field
        // itself, and its low 16 bits are stored. Writing it leaves the sizes alone, so the blocks
        // found stay right.
        const std::uint32_t crc =
            crc32Of(data + b.start + field::kHeadType,
                    static_cast<std::uint32_t>(b.headSize - field::kHeadType));
        rar::store16(data + b.start + field::kHeadCrc, crc & 0xFFFF);
    }
}

// Writes the mutant over data, which must have room for maxSize bytes, and returns its length. An
// edit that finds no suitable block or no room leaves the archive as it was, though its checksums
// may still be rewritten.
std::size_t mutateArchive(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                          ByteMutator mutate)
{
    // A multiplicative generator cannot leave state 0, so seed 0 shares the sequence of seed 1.
    Random random(seed == 0 ? 1 : seed);
    const std::vector<ArchiveBlock> blocks = findBlocks(data, size);
    // Of 16 draws, 3 go to plain bytes, 4 to a field, 3 to packed data, 2 to a name and 4 to the
    // structure.
    const std::uint32_t kind = below(random, 16);
    if (blocks.empty() || kind < 3) {
        // Plain bytes; then, half of the time, with the header CRCs put right.
        const std::size_t made = mutate(data, size, maxSize);
        if (oneIn(random, 2))
            fixHeaderCrcs(data, made);
        return made;
    }
    Bytes a(data, data + size);
    if (kind < 7)
        mutateField(random, a, blocks);
    else if (kind < 10)
        mutateData(random, a, blocks, maxSize, mutate);
    else if (kind < 12)
        mutateName(random, a, blocks, maxSize, mutate);
    else
        mutateStructure(random, a, blocks, maxSize);
    if (a.size() > maxSize)
        a.resize(maxSize);
    // Most of the time the headers are made to pass their CRC checks; now and
    // then a mutant keeps the CRCs it had, for the checks themselves.
    if (!oneIn(random, 8))
        fixHeaderCrcs(a.data(), a.size());
    if (!a.empty())
        std::memcpy(data, a.data(), a.size());
    return a.size();
}

}  // namespace fuzzsupport

// The decompressor on raw packed bytes, behind headers made up here rather
// than read from an archive. The input is a small plan and then the packed
// data of a run of entries (LZ or multimedia, whichever their table sets
// say), decoded one after the other on one decoder, as a solid stream is:
//
//   byte 0             entry count - 1 (low 3 bits: 1 to 8 entries)
//   6 bytes per entry  flags (bit 0: continues the solid state, 0x0010;
//                      bit 1: the entry is not wanted, no output kept),
//                      unpacked size (24 bits, little-endian; see
//                      made_up_run.h for how far it counts),
//                      packed size (16 bits; the last entry takes the rest)
//   the rest           the entries' packed data, back to back
//
// The first bytes of the packed data also go, as windows of 16-bit terms, to
// every form of the multimedia weights' window sums this processor runs
// (the plain one and the vector ones the decoder picks from): all must give
// the same sums.
//
// Each entry's packed data and output buffer, and the window, sit against
// guard pages. The decoder must never produce more than the entry's size
// into its buffer. The same run is then put into a solid archive, with CRCs
// from what came out, and the one-pass walk must give the same bytes: a
// small entry into a buffer of its own, a larger one piece by piece as the
// walk decodes it, and such an entry that came out short as the same bytes
// before it fails.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/crc32.h"
#include "archive/entry_reader.h"
#include "format/little_endian.h"
#include "archive/solid_walk.h"
#include "format/lz_alphabet.h"
#include "harness.h"
#include "made_up_run.h"
#include "unpack/audio_window_sums.h"
#include "unpack/unpack.h"

using namespace fuzzsupport;

namespace {

constexpr std::size_t kPlanEntryBytes = 6;

// The entries that the walk takes whole: the others come in pieces.
constexpr std::uint32_t kTakenWholeBelow = 64u << 10;

struct PlannedEntry {
    bool continuesSolid;
    bool wanted;
    std::uint32_t unpSize;
    const std::uint8_t* packed;
    std::uint32_t packSize;
    // Filled by the direct decode: its output buffer, kept until the walk
    // has been compared with it, and how much of it was written.
    bool complete = false;
    const std::uint8_t* output = nullptr;
    std::uint32_t produced = 0;
};

using rar::put16;
using rar::put32;

// Into `a`, which keeps its capacity from one input to the next.
void writeSolidArchive(const std::vector<PlannedEntry>& entries, std::vector<std::uint8_t>& a)
{
    a.assign({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
    put16(a, 0);
    a.push_back(rar::kMainHeaderType);
    put16(a, rar::kArchiveSolid);
    put16(a, 13);
    put16(a, 0);
    put32(a, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PlannedEntry& e = entries[i];
        const char name[2] = {static_cast<char>('a' + i), '\0'};
        put16(a, 0);
        a.push_back(rar::kFileHeaderType);
        put16(a, madeUpFileFlags(e.continuesSolid));
        put16(a, 32 + 1);
        put32(a, e.packSize);
        put32(a, e.unpSize);
        a.push_back(2);
        put32(a, e.complete ? crc32Of(e.output, e.unpSize) : 0);
        put32(a, 0);
        a.push_back(20);
        a.push_back(0x35);
        put16(a, 1);
        put32(a, 0x20);
        a.push_back(static_cast<std::uint8_t>(name[0]));
        a.insert(a.end(), e.packed, e.packed + e.packSize);
    }
}

class CompareVisitor : public EntryVisitor {
public:
    explicit CompareVisitor(const std::vector<PlannedEntry>& entries) : entries_(entries) {}

    // A small entry is taken whole, into a guarded buffer of the reader's
    // own; a larger one in pieces, which cost no buffer of a megabyte or two
    // with its page faults, and are held to the direct output as they come.
    EntryChoice choose(const WalkedEntry& entry) override
    {
        FUZZ_CHECK(entry.index >= 0 && static_cast<std::size_t>(entry.index) < entries_.size());
        const PlannedEntry& e = entries_[entry.index];
        streamed_ = 0;
        if (!e.wanted)
            return EntryChoice::Skip;
        return e.unpSize < kTakenWholeBelow ? EntryChoice::Extract : EntryChoice::Stream;
    }

    // Each piece is the direct decode's next bytes: never past what that
    // wrote, so never past the entry's size.
    void takePiece(const WalkedEntry& entry, const std::uint8_t* data, std::uint32_t size) override
    {
        const PlannedEntry& e = entries_[entry.index];
        FUZZ_CHECK(e.wanted);
        FUZZ_CHECK(size <= e.produced - streamed_);
        FUZZ_CHECK(std::memcmp(data, e.output + streamed_, size) == 0);
        streamed_ += size;
    }

    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        const PlannedEntry& e = entries_[entry.index];
        FUZZ_CHECK(e.wanted);
        const bool whole = e.unpSize < kTakenWholeBelow;
        // The pieces of an entry that came out short are the bytes the
        // direct decode made of it before it failed.
        if (!whole)
            FUZZ_CHECK(streamed_ == e.produced);
        if (e.complete) {
            FUZZ_CHECK(status == EntryStatus::Ok);
            FUZZ_CHECK(size == e.unpSize);
            if (whole)
                FUZZ_CHECK(data != nullptr && std::memcmp(data, e.output, size) == 0);
            else
                FUZZ_CHECK(data == nullptr);
        } else {
            FUZZ_CHECK(status == EntryStatus::BadData);
        }
        ++delivered;
        return true;
    }

    std::size_t delivered = 0;

private:
    const std::vector<PlannedEntry>& entries_;
    std::uint32_t streamed_ = 0;
};

// The direct decode's output buffers, one for each entry of a run: mapped
// once, resident, each block flush against its guard page. Only the target
// holds them, from the entry's decode to the end of the walk.
GuardedSlot& outputSlot(std::size_t entry)
{
    static GuardedSlot* slots[8] = {};
    if (slots[entry] == nullptr)
        slots[entry] = new GuardedSlot(outputBufferSize(kLargestEntry));
    return *slots[entry];
}

// Windows of terms in -1280..1280 (the range the forms are made for) from
// the bytes, two to a term, through every form of the window sums.
void checkWindowSumForms(const std::uint8_t* bytes, std::size_t size)
{
    const unpack::WindowSumsForm* forms = nullptr;
    const int count = unpack::windowSumsForms(&forms);
    constexpr std::size_t kWindowBytes = 2 * unpack::kWindowTerms;
    // One guarded block for every window of the run: each window fills all
    // of it before the forms read it.
    static GuardedBuffer* const terms =
        new GuardedBuffer(unpack::kWindowTerms * sizeof(std::int16_t));
    for (std::size_t at = 0; at + kWindowBytes <= size && at < 4 * kWindowBytes;
         at += kWindowBytes) {
        auto* window = reinterpret_cast<std::int16_t*>(terms->data());
        for (std::uint32_t k = 0; k < unpack::kWindowTerms; ++k) {
            const std::uint32_t v = bytes[at + 2 * k] | bytes[at + 2 * k + 1] << 8;
            window[k] = static_cast<std::int16_t>(static_cast<std::int32_t>(v % 2561) - 1280);
        }
        std::uint32_t plain[11] = {};
        forms[0].add(window, plain);
        for (int f = 1; f < count; ++f) {
            std::uint32_t sums[11] = {};
            forms[f].add(window, sums);
            FUZZ_CHECK(std::memcmp(sums, plain, sizeof sums) == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 + kPlanEntryBytes)
        return 0;
    useGuardedOutput();
    std::uint8_t* const window = useGuardedWindow();
    buildCrcTable();

    const std::size_t count = (data[0] & 7) + 1u;
    if (size < 1 + count * kPlanEntryBytes)
        return 0;
    const std::uint8_t* plan = data + 1;
    const std::uint8_t* packed = plan + count * kPlanEntryBytes;
    std::size_t left = size - (1 + count * kPlanEntryBytes);

    // Kept from one input to the next with their capacity, as is the
    // archive's: no allocation for either.
    static std::vector<PlannedEntry> entries;
    entries.clear();
    std::uint32_t budget = kRunBudget;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = plan + i * kPlanEntryBytes;
        std::size_t packSize = static_cast<std::size_t>(p[4] | p[5] << 8);
        if (i + 1 == count || packSize > left)
            packSize = left;
        const std::uint32_t unpSize =
            takeEntrySize(static_cast<std::uint32_t>(p[1] | p[2] << 8 | p[3] << 16), budget);
        PlannedEntry e{(p[0] & 1) != 0,
                       (p[0] & 2) == 0,
                       unpSize,
                       packed,
                       static_cast<std::uint32_t>(packSize),
                       false,
                       {}};
        entries.push_back(std::move(e));
        packed += packSize;
        left -= packSize;
    }

    checkWindowSumForms(plan + count * kPlanEntryBytes, size - (1 + count * kPlanEntryBytes));

    // The direct decode: one decoder, a fresh start, then every entry in turn.
    ReaderState& rs = readerState;
    // The walk's window, promised to the decoder as the walk promises it:
    // the reset clears what the input before wrote.
    resetUnpackState(window, true);
    std::memset(rs.password, 0, sizeof rs.password);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PlannedEntry& e = entries[i];
        GuardedBuffer input(e.packed, e.packSize);
        ArchiveSource source{input.data(), e.packSize, 0};
        rs.source = &source;
        rs.fileHeader = madeUpFileHeader(e.continuesSolid, e.packSize, e.unpSize);
        std::uint32_t produced = 0;
        rs.outputSize = &produced;
        // The size allocateOutput would ask for, so that the bytes past the
        // entry's up to the guard are there as in the reader's own buffers.
        rs.outputBuffer =
            e.wanted ? outputSlot(i).take(static_cast<std::size_t>(outputBufferSize(e.unpSize)))
                     : nullptr;
        rs.wanted = e.wanted ? 1 : 0;
        beginEntry();
        rs.window = window;
        unpackCurrentEntry();
        rs.window = nullptr;
        FUZZ_CHECK(source.offset <= source.size);
        FUZZ_CHECK(produced <= e.unpSize);
        if (!e.wanted)
            FUZZ_CHECK(produced == 0);
        e.complete = e.wanted && produced == e.unpSize;
        e.output = rs.outputBuffer;
        e.produced = produced;
        rs.outputBuffer = nullptr;
        rs.wanted = 0;
    }
    rs.source = nullptr;
    rs.outputSize = nullptr;

    // The same run read through the archive reader.
    static std::vector<std::uint8_t> bytes;
    writeSolidArchive(entries, bytes);
    GuardedBuffer archive(bytes.data(), bytes.size());
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    CompareVisitor visitor(entries);
    FUZZ_CHECK(walkArchive(source, nullptr, visitor) == WalkResult::Completed);
    std::size_t wanted = 0;
    for (const PlannedEntry& e : entries)
        wanted += e.wanted ? 1 : 0;
    FUZZ_CHECK(visitor.delivered == wanted);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].wanted)
            outputSlot(i).clear(entries[i].produced);
    }
    checkReaderReleased();
    return 0;
}

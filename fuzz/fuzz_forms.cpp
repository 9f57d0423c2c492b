// The decoder's forms against each other on raw packed runs. The decoder
// picks some of its code at run time, by what the processor has (the
// multimedia rounds in SSE2 or AVX2 beside the byte-wise loop, the CRC-32 by
// carry-less multiplication beside the tables), so a fuzzer that runs only
// the default form never runs the others. Here every form this processor can
// run decodes the same run of entries, and so does the plain decoder of
// tests/reference, which the fast one is held to: the bytes, the counts and
// every field of the decoder's record must come out the same, entry by
// entry, and the window at the end of the run too.
//
// The input is the unpack target's (a plan, then the packed data), with
// additions that target ignores:
//
//   byte 0             entry count - 1 (low 3 bits: 1 to 8 entries);
//                      bit 3: a block of channel records follows the plan
//   6 bytes per entry  flags (bit 0: continues the solid state, 0x0010;
//                      bit 1: the entry is not wanted, no output kept;
//                      bit 2: the channel records are set from the block
//                      just before the entry; bit 3: the walk streams the
//                      entry to a visitor that drops the pieces),
//                      unpacked size (24 bits, little-endian; see
//                      made_up_run.h for how far it counts),
//                      packed size (16 bits; the last entry takes the rest)
//   kRecordBlockBytes  with bit 3 of byte 0: the multimedia records, as
//                      setRecordsByHand() reads them
//   the rest           the entries' packed data, back to back
//
// Records set by hand stand for states that decoding never leaves (deltas
// past a byte's range, weights far past -17..16): the vector rounds refuse
// them and the byte-wise step on the records themselves takes over, which
// must still give the plain form's bytes, sums and weights.
//
// The same run, up to the first entry with records set by hand, is then
// read through the one-pass walk as the product reads it: output buffers
// from the default heap (the spare buffer handed from entry to entry), the
// walk's own window, a password longer than the reader holds. Last, the
// packed bytes go through every form of the CRC-32 (the byte-wise table,
// the sliced and folded one, the copy that takes it on the way, and a
// bit-at-a-time one written here), split at a point the input chooses, and
// through the 32-bit build's big-endian load beside the 64-bit one.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/entry_reader.h"
#include "archive/solid_walk.h"
#include "format/block_layout.h"
#include "format/little_endian.h"
#include "format/lz_alphabet.h"
#include "harness.h"
#include "reference/plain_decoder.h"
#include "reference/state_differences.h"
#include "made_up_run.h"
#include "unpack/audio_rounds.h"
#include "unpack/bit_window.h"
#include "unpack/unpack.h"
#include "unpack/unpack_state.h"

using namespace fuzzsupport;

namespace {

constexpr std::size_t kPlanEntryBytes = 6;
constexpr std::uint8_t kRecordsFollow = 0x08;
constexpr std::uint8_t kContinues = 0x01;
constexpr std::uint8_t kNotWanted = 0x02;
constexpr std::uint8_t kRecordsBefore = 0x04;
constexpr std::uint8_t kStreamed = 0x08;

// Per channel: 5 weights, 4 deltas, the last delta, 11 error sums, the byte
// count and the last byte, two bytes each; then the channel delta (two
// bytes) and a byte for the mode.
constexpr std::size_t kChannelRecordBytes = 2 * (5 + 4 + 1 + 11 + 1 + 1);
constexpr std::size_t kRecordBlockBytes = rar20::kMaxChannels * kChannelRecordBytes + 3;

struct PlannedEntry {
    std::uint8_t flags;
    std::uint32_t unpSize;
    const std::uint8_t* packed;
    std::uint32_t packSize;

    bool continues() const { return (flags & kContinues) != 0; }
    bool wanted() const { return (flags & kNotWanted) == 0; }
};

struct Plan {
    std::vector<PlannedEntry> entries;
    const std::uint8_t* records = nullptr;  // kRecordBlockBytes, or none
    const std::uint8_t* packed = nullptr;
    std::size_t packedSize = 0;
    // Each entry's packed data against a guard page, made once for every
    // decode of the run.
    std::vector<std::unique_ptr<GuardedBuffer>> inputs;

    bool recordsBefore(const PlannedEntry& e) const
    {
        return records != nullptr && (e.flags & kRecordsBefore) != 0;
    }
};

bool readPlan(const std::uint8_t* data, std::size_t size, Plan& plan)
{
    if (size < 1 + kPlanEntryBytes)
        return false;
    const std::size_t count = (data[0] & 7) + 1u;
    std::size_t head = 1 + count * kPlanEntryBytes;
    if ((data[0] & kRecordsFollow) != 0) {
        plan.records = data + head;
        head += kRecordBlockBytes;
    }
    if (size < head)
        return false;
    plan.packed = data + head;
    plan.packedSize = size - head;
    const std::uint8_t* packed = plan.packed;
    std::size_t left = plan.packedSize;
    std::uint32_t budget = kRunBudget;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + 1 + i * kPlanEntryBytes;
        std::size_t packSize = static_cast<std::size_t>(p[4] | p[5] << 8);
        if (i + 1 == count || packSize > left)
            packSize = left;
        plan.entries.push_back(
            {p[0], takeEntrySize(static_cast<std::uint32_t>(p[1] | p[2] << 8 | p[3] << 16), budget),
             packed, static_cast<std::uint32_t>(packSize)});
        plan.inputs.push_back(std::make_unique<GuardedBuffer>(packed, packSize));
        packed += packSize;
        left -= packSize;
    }
    return true;
}

std::int32_t signed16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// Channel records from the block, each field a 16-bit value: far outside
// what decoding leaves, yet small enough that no product of a weight and a
// delta in the model's steps passes 32 bits (2^15 times 2^16). An error
// sum's 16 bits go into both halves, so that sums near the top of 32 bits
// come up. The mode byte, when its top bit is set, switches the mode (bit 0)
// and sets the channel count (bits 1 and 2); the current channel is taken
// from bits 3 to 5 within the count. With bit 6 of the mode byte, the fifth
// weights are 64 times larger (past the 2^20 the vector lanes take) and the
// channel delta, which they multiply, 64 times smaller.
void setRecordsByHand(const std::uint8_t* block)
{
    UnpackState& s = unpackState;
    const std::uint8_t* p = block;
    for (AudioChannel& c : s.audioChannels) {
        for (std::int32_t& w : c.weights) {
            w = signed16(p);
            p += 2;
        }
        for (std::int32_t& d : c.deltas) {
            d = signed16(p);
            p += 2;
        }
        c.lastDelta = signed16(p);
        p += 2;
        for (std::uint32_t& e : c.errorSums) {
            const auto half = static_cast<std::uint32_t>(p[0] | p[1] << 8);
            e = half << 16 | half;
            p += 2;
        }
        c.byteCount = signed16(p);
        p += 2;
        c.lastByte = signed16(p);
        p += 2;
    }
    s.channelDelta = signed16(p);
    p += 2;
    const std::uint8_t mode = *p;
    if ((mode & 0x40) != 0) {
        for (AudioChannel& c : s.audioChannels)
            c.weights[4] *= 64;
        s.channelDelta /= 64;
    }
    if ((mode & 0x80) != 0) {
        s.audioMode = mode & 1;
        s.channelCount = ((mode >> 1) & 3) + 1;
    }
    const std::int32_t channels = s.channelCount > 0 ? s.channelCount : 1;
    s.currentChannel = ((mode >> 3) & 7) % channels;
}

// What an entry left behind in the decoder's record, the window pointer
// aside (the window is compared once, at the end of the run).
struct EntryOutcome {
    std::uint32_t produced = 0;
    std::int32_t remainingOutput = 0;
    bool complete = false;
    std::vector<std::uint8_t> output;
    std::unique_ptr<UnpackState> state;
};

// Decodes the run on `window` with `decode`, as the reader sets up each
// entry, from a reset decoder: with `promised`, as the walk resets it (only
// what was written since the last clear is cleared), else the whole window.
std::vector<EntryOutcome> decodeRun(const Plan& plan, std::uint8_t* window, EntryDecoder decode,
                                    bool promised)
{
    ReaderState& rs = readerState;
    resetUnpackState(window, promised);
    std::memset(rs.password, 0, sizeof rs.password);
    std::vector<EntryOutcome> outcomes;
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const PlannedEntry& e = plan.entries[i];
        // An entry without packed bytes reads from a source without memory.
        ArchiveSource source{e.packSize != 0 ? plan.inputs[i]->data() : nullptr, e.packSize, 0};
        rs.source = &source;
        rs.fileHeader = madeUpFileHeader(e.continues(), e.packSize, e.unpSize);
        std::uint32_t produced = 0;
        rs.outputSize = &produced;
        rs.outputBuffer = e.wanted() ? allocateOutput(e.unpSize) : nullptr;
        FUZZ_CHECK(!e.wanted() || rs.outputBuffer != nullptr);
        rs.wanted = e.wanted() ? 1 : 0;
        beginEntry();
        if (plan.recordsBefore(e))
            setRecordsByHand(plan.records);
        rs.window = window;
        unpackCurrentEntry(decode);
        rs.window = nullptr;
        FUZZ_CHECK(source.offset <= source.size);
        FUZZ_CHECK(produced <= e.unpSize);

        EntryOutcome o;
        o.produced = produced;
        o.remainingOutput = rs.remainingOutput;
        o.complete = e.wanted() && produced == e.unpSize;
        if (rs.outputBuffer != nullptr)
            o.output.assign(rs.outputBuffer, rs.outputBuffer + produced);
        o.state.reset(new UnpackState);  // not zeroed first: the copy fills it
        std::memcpy(o.state.get(), &unpackState, sizeof unpackState);
        o.state->window = nullptr;
        outcomes.push_back(std::move(o));
        releaseOutput(rs.outputBuffer);
        rs.outputBuffer = nullptr;
        rs.wanted = 0;
    }
    rs.source = nullptr;
    rs.outputSize = nullptr;
    unpackState.window = nullptr;
    return outcomes;
}

void checkSameOutcomes(const std::vector<EntryOutcome>& plain,
                       const std::vector<EntryOutcome>& fast, const char* form)
{
    FUZZ_CHECK(plain.size() == fast.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::string fields = reference::stateDifferences(*plain[i].state, *fast[i].state);
        if (!fields.empty())
            std::fprintf(stderr, "forms: entry %zu, form %s: fields differ:%s\n", i, form,
                         fields.c_str());
        FUZZ_CHECK(fields.empty());
        FUZZ_CHECK(fast[i].produced == plain[i].produced);
        FUZZ_CHECK(fast[i].remainingOutput == plain[i].remainingOutput);
        FUZZ_CHECK(fast[i].output == plain[i].output);
    }
}

// The solid archive of the run's entries, with each header's CRC-32 taken
// from what the plain form made of the entry.
std::vector<std::uint8_t> solidArchiveOf(const Plan& plan, const std::vector<EntryOutcome>& made)
{
    using rar::put16;
    using rar::put32;
    std::vector<std::uint8_t> a(rar::kMarker, rar::kMarker + rar::kMarkerSize);
    put16(a, 0);
    a.push_back(rar::kMainHeaderType);
    put16(a, rar::kArchiveSolid);
    put16(a, static_cast<std::uint16_t>(rar::kMainHeaderSize));
    put16(a, 0);
    put32(a, 0);
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const PlannedEntry& e = plan.entries[i];
        put16(a, 0);
        a.push_back(rar::kFileHeaderType);
        put16(a, madeUpFileFlags(e.continues()));
        put16(a, static_cast<std::uint16_t>(rar::kFileHeaderSize + 1));
        put32(a, e.packSize);
        put32(a, e.unpSize);
        a.push_back(2);
        put32(a, made[i].complete ? crc32Of(made[i].output.data(), e.unpSize) : 0);
        put32(a, 0);
        a.push_back(20);
        a.push_back(0x35);
        put16(a, 1);
        put32(a, 0x20);
        a.push_back(static_cast<std::uint8_t>('a' + i));
        a.insert(a.end(), e.packed, e.packed + e.packSize);
    }
    return a;
}

// Takes the walk's entries up to the first whose records the direct decode
// set by hand (the walk cannot), and holds each to the plain form's bytes;
// a streamed one, whose pieces the default takePiece drops, to its size and
// outcome.
class HeapWalkVisitor : public EntryVisitor {
public:
    HeapWalkVisitor(const Plan& plan, const std::vector<EntryOutcome>& made)
        : plan_(plan), made_(made)
    {}

    EntryChoice choose(const WalkedEntry& entry) override
    {
        FUZZ_CHECK(entry.index >= 0 && static_cast<std::size_t>(entry.index) < made_.size());
        const PlannedEntry& e = plan_.entries[entry.index];
        if (plan_.recordsBefore(e))
            return EntryChoice::Stop;
        ++reached;
        if (!e.wanted())
            return EntryChoice::Skip;
        return (e.flags & kStreamed) != 0 ? EntryChoice::Stream : EntryChoice::Extract;
    }

    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        const EntryOutcome& o = made_[entry.index];
        const bool streamed = (plan_.entries[entry.index].flags & kStreamed) != 0;
        if (o.complete) {
            FUZZ_CHECK(status == EntryStatus::Ok);
            FUZZ_CHECK(size == o.produced);
            if (streamed)
                FUZZ_CHECK(data == nullptr);
            else
                FUZZ_CHECK(std::equal(data, data + size, o.output.begin(), o.output.end()));
        } else {
            FUZZ_CHECK(status == EntryStatus::BadData);
        }
        return true;
    }

    std::size_t reached = 0;

private:
    const Plan& plan_;
    const std::vector<EntryOutcome>& made_;
};

void checkHeapWalk(const Plan& plan, const std::vector<EntryOutcome>& made)
{
    const std::vector<std::uint8_t> bytes = solidArchiveOf(plan, made);
    GuardedBuffer archive(bytes.data(), bytes.size());
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    setOutputAllocator(nullptr, nullptr);
    lendWalkWindow(nullptr);
    // The entries are not encrypted: a password, even one longer than the
    // reader's buffer, changes nothing of what comes out.
    static const std::string longPassword(rar::kMaxPasswordLength + 40, 'p');
    HeapWalkVisitor visitor(plan, made);
    const WalkResult result = walkArchive(source, longPassword.c_str(), visitor);
    std::size_t before = 0;
    while (before < plan.entries.size() && !plan.recordsBefore(plan.entries[before]))
        ++before;
    FUZZ_CHECK(result ==
               (before < plan.entries.size() ? WalkResult::Stopped : WalkResult::Completed));
    FUZZ_CHECK(visitor.reached == before);
    useGuardedOutput();
    checkReaderReleased();
}

// The CRC-32 one bit at a time, from the polynomial alone.
std::uint32_t crcBitwise(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

void checkCrcForms(const std::uint8_t* bytes, std::size_t size, std::uint8_t splitByte)
{
    if (size == 0)
        return;
    const auto n = static_cast<std::uint32_t>(size);
    const std::uint32_t split = static_cast<std::uint32_t>(size * splitByte / 256);
    GuardedBuffer from(bytes, size);
    const std::uint32_t tableForm = updateCrc(0xFFFFFFFFu, from.data(), n);
    const std::uint32_t fastForm = updateCrcFast(updateCrcFast(0xFFFFFFFFu, from.data(), split),
                                                 from.data() + split, n - split);
    FUZZ_CHECK(fastForm == tableForm);
    FUZZ_CHECK(~crc32Of(from.data(), n) == tableForm);
    std::uint8_t* const to = guardedAllocate(size);
    FUZZ_CHECK(to != nullptr);
    const std::uint32_t copied = copyWithCrc(copyWithCrc(0xFFFFFFFFu, to, from.data(), split),
                                             to + split, from.data() + split, n - split);
    FUZZ_CHECK(copied == tableForm);
    FUZZ_CHECK(std::memcmp(to, from.data(), size) == 0);
    guardedRelease(to);
    // The bit-wise form is slow: the table form is held to it on a prefix.
    const std::uint32_t prefix = n < 512 ? n : 512;
    FUZZ_CHECK(crcBitwise(0xFFFFFFFFu, from.data(), prefix) ==
               updateCrc(0xFFFFFFFFu, from.data(), prefix));
}

// The 32-bit build reads its bit register with the 4-byte load: the first
// half of the 8-byte one.
void checkLoads(const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t at = 0; at + 8 <= size && at < 64; at += 7) {
        const std::uint64_t wide = unpack::loadBigEndian64(bytes + at);
        const std::uint32_t narrow = unpack::loadBigEndian32(bytes + at);
        FUZZ_CHECK(narrow == static_cast<std::uint32_t>(wide >> 32));
        FUZZ_CHECK(narrow == (static_cast<std::uint32_t>(bytes[at]) << 24 |
                              static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                              static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Plan plan;
    if (!readPlan(data, size, plan))
        return 0;
    useGuardedOutput();
    buildCrcTable();
    static GuardedBuffer* const window = new GuardedBuffer(rar20::kWindowSize);
    static std::vector<std::uint8_t> plainWindow(rar20::kWindowSize);

    // The plain form first, on a window cleared whole.
    const std::vector<EntryOutcome> plain =
        decodeRun(plan, window->data(), reference::unpackEntryPlain, false);
    std::memcpy(plainWindow.data(), window->data(), rar20::kWindowSize);

    // Then every form of the multimedia rounds, each on the window as the
    // run before left it, promised to the decoder: its reset must clear all
    // that the run before wrote.
    const unpack::AudioRoundsForm* forms = nullptr;
    const int formCount = unpack::audioRoundsForms(&forms);
    const unpack::AudioRoundsForm& chosen = unpack::chosenAudioRounds();
    for (int f = 0; f < formCount; ++f) {
        unpack::chooseAudioRounds(forms[f]);
        const std::vector<EntryOutcome> fast = decodeRun(plan, window->data(), unpackEntry, true);
        checkSameOutcomes(plain, fast, forms[f].name);
        FUZZ_CHECK(std::memcmp(window->data(), plainWindow.data(), rar20::kWindowSize) == 0);
    }
    unpack::chooseAudioRounds(chosen);
    forgetUnpackWindow();

    checkHeapWalk(plan, plain);
    checkCrcForms(plan.packed, plan.packedSize, data[0]);
    checkLoads(plan.packed, plan.packedSize);
    checkReaderReleased();
    return 0;
}

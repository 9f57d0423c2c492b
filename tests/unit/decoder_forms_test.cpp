// The decoder held to its plain form: the plain one of tests/reference
// (every read through peekBits and skipBits, symbols by the limits, matches
// byte by byte) and the product's (quick tables, one 64-bit load per symbol,
// block copies).
// Both run on the same input, and everything they leave must be the same:
// output bytes and counts, the entry's outcome, every field of UnpackState
// and the window. Inputs: whole archives (the sample archive and archives
// the writer makes at several methods, solid and not, then damaged), single
// packed entries (the writer's, damaged, truncated, and random bytes), and
// every 16-bit value on decode tables built from random length sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/crc32.h"
#include "archive/entry_reader.h"
#include "archive/extract.h"
#include "archive/reader_state.h"
#include "archive/solid_walk.h"
#include "pack/archive_writer.h"
#include "reference/plain_decoder.h"
#include "reference/state_differences.h"
#include "support/bit_writer.h"
#include "support/sample_archive.h"
#include "test_corpus.h"
#include "unpack/audio_rounds.h"
#include "unpack/bit_input.h"
#include "unpack/decode_table.h"
#include "unpack/unpack.h"
#include "unpack/unpack_state.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kWindow = 1u << 20;

// The form the helpers below decode with: the product's unpackEntry, or the
// plain form of tests/reference.
EntryDecoder currentDecoder = unpackEntry;

// Runs `body` with the plain form selected, and restores the fast one.
template <typename F>
auto withPlain(bool plain, F body)
{
    struct Restore {
        ~Restore() { currentDecoder = unpackEntry; }
    } restore;
    currentDecoder = plain ? reference::unpackEntryPlain : unpackEntry;
    return body();
}

// Runs `body` once with each form of the multimedia rounds this processor
// has chosen in turn (the byte-wise loop alone among them), and leaves the
// default chosen again.
template <typename F>
void forEachAudioRoundsForm(F body)
{
    const unpack::AudioRoundsForm* forms = nullptr;
    const int count = unpack::audioRoundsForms(&forms);
    struct Restore {
        const unpack::AudioRoundsForm& chosen = unpack::chosenAudioRounds();
        ~Restore() { unpack::chooseAudioRounds(chosen); }
    } restore;
    for (int f = 0; f < count; ++f) {
        unpack::chooseAudioRounds(forms[f]);
        SCOPED_TRACE(std::string("multimedia rounds: ") + forms[f].name);
        body();
    }
}

// What an entry left behind: the decoder's whole record (the window pointer
// aside) and the window's bytes, by CRC-32.
struct DecoderImage {
    UnpackState state;
    std::uint32_t windowCrc = 0;

    static DecoderImage take()
    {
        DecoderImage image;
        std::memcpy(&image.state, &unpackState, sizeof image.state);
        image.windowCrc = unpackState.window != nullptr ? crc32Of(unpackState.window, kWindow) : 0;
        image.state.window = nullptr;
        return image;
    }
};

// Empty when the images agree, else the fields that differ.
std::string differences(const DecoderImage& a, const DecoderImage& b)
{
    std::string out = reference::stateDifferences(a.state, b.state);
    if (a.windowCrc != b.windowCrc)
        out += " window";
    return out;
}

// ---- single packed entries ----------------------------------------------

struct RawEntry {
    Bytes packed;
    std::uint32_t unpSize;
    bool solid;  // continues the previous entry's state
    bool wanted;
    std::function<void()> before = nullptr;  // run just before the entry
};

struct RawResult {
    Bytes output;
    std::uint32_t count;
    std::int32_t remainingOutput;
    DecoderImage image;
};

// Decodes the entries one after another on one window, as the extraction
// sets each one up, from a fresh decoder.
// With `decoderOnly` the window is promised to the decoder, as the walk and
// extraction by name promise theirs.
std::vector<RawResult> decodeRaw(const std::vector<RawEntry>& entries,
                                 const std::function<void()>& prepare = nullptr,
                                 bool decoderOnly = false)
{
    Bytes window(kWindow, 0xCD);
    resetUnpackState(window.data(), decoderOnly);
    if (prepare)
        prepare();
    std::vector<RawResult> results;
    for (const RawEntry& entry : entries) {
        ArchiveSource source{entry.packed.data(), static_cast<std::uint32_t>(entry.packed.size()),
                             0};
        ReaderState& rs = readerState;
        rs.source = &source;
        rs.packedRemaining = static_cast<std::uint32_t>(entry.packed.size());
        rs.encryptionVersion = 0;
        rs.fileHeader = FileHeader{};
        rs.fileHeader.flags =
            static_cast<std::uint16_t>(0x8000 | (entry.solid ? rar::kFileSolid : 0));
        rs.fileHeader.unpSize = entry.unpSize;
        rs.remainingOutput = static_cast<std::int32_t>(entry.unpSize);
        rs.wanted = entry.wanted ? 1 : 0;
        rs.outputBuffer = entry.wanted ? allocateOutput(entry.unpSize) : nullptr;
        std::uint32_t count = entry.wanted ? 0 : 77;
        rs.outputSize = &count;
        if (entry.before)
            entry.before();
        rs.window = window.data();
        unpackCurrentEntry(currentDecoder);
        rs.window = nullptr;

        RawResult result;
        if (rs.outputBuffer != nullptr)
            result.output.assign(rs.outputBuffer, rs.outputBuffer + count);
        std::free(rs.outputBuffer);
        rs.outputBuffer = nullptr;
        result.count = count;
        result.remainingOutput = rs.remainingOutput;
        result.image = DecoderImage::take();
        results.push_back(result);
    }
    if (decoderOnly)
        forgetUnpackWindow();
    unpackState.window = nullptr;
    return results;
}

void expectSameRaw(const std::vector<RawEntry>& entries, const std::string& what,
                   const std::function<void()>& prepare = nullptr)
{
    const std::vector<RawResult> plain =
        withPlain(true, [&] { return decodeRaw(entries, prepare); });
    forEachAudioRoundsForm([&] {
        const std::vector<RawResult> fast =
            withPlain(false, [&] { return decodeRaw(entries, prepare); });
        ASSERT_EQ(plain.size(), fast.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            SCOPED_TRACE(what + ", entry " + std::to_string(i));
            EXPECT_EQ(fast[i].count, plain[i].count);
            EXPECT_EQ(fast[i].remainingOutput, plain[i].remainingOutput);
            EXPECT_TRUE(fast[i].output == plain[i].output) << "output bytes differ";
            EXPECT_EQ(differences(plain[i].image, fast[i].image), "");
        }
    });
}

std::uint16_t le16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2))
                                                         << 16;
}

struct PackedEntry {
    Bytes packed;
    std::uint32_t unpSize;
    bool solid;
};

// The packed data of every file entry of a writer's archive, in order.
std::vector<PackedEntry> packedEntries(const Bytes& archive)
{
    std::vector<PackedEntry> out;
    std::size_t at = rar::kMarkerSize;
    at += le16(archive, at + 5);
    while (at + rar::kFileHeaderSize <= archive.size() && archive[at + 2] == rar::kFileHeaderType) {
        const std::uint16_t flags = le16(archive, at + 3);
        const std::size_t headSize = le16(archive, at + 5);
        const std::uint32_t packSize = le32(archive, at + 7);
        const std::uint32_t unpSize = le32(archive, at + 11);
        const std::size_t data = at + headSize;
        if ((flags & rar::kFileDirectoryDictionary) != rar::kFileDirectoryDictionary)
            out.push_back({Bytes(archive.begin() + static_cast<std::ptrdiff_t>(data),
                                 archive.begin() + static_cast<std::ptrdiff_t>(data + packSize)),
                           unpSize, (flags & rar::kFileSolid) != 0});
        at = data + packSize;
    }
    return out;
}

// ---- archives ------------------------------------------------------------

namespace writer = pack;

struct Content {
    const char* name;
    Bytes data;
};

// Text, PCM, a bitmap, random bytes, zeros, and a period just under the
// window, long enough for matches that cross the window's end.
const std::vector<Content>& contents()
{
    static const std::vector<Content> all = {
        {"Docs\\guide.txt", writer_test::englishLikeText(300000, 1)},
        {"Sounds\\tone.wav", writer_test::pcmWave(60000, 2, 2)},
        {"Sounds\\mono.wav", writer_test::pcmWave(30000, 1, 3)},
        {"Images\\shade.bmp", writer_test::bitmap24(160, 120, 4)},
        {"Data\\noise.bin", writer_test::randomBytes(40000, 5)},
        {"Data\\empty.dat", {}},
        {"Data\\zeros.dat", writer_test::repeated(70000, 0)},
        {"Data\\periodic.bin", writer_test::longPeriodic(1400000, (1u << 20) - 3000, 6)},
    };
    return all;
}

Bytes writerArchive(int method, bool solid)
{
    std::vector<writer::ArchiveInput> inputs;
    inputs.push_back({"Docs", true, {}, 0});
    for (const Content& c : contents())
        inputs.push_back({c.name, false, c.data, 0});
    writer::orderEntries(inputs);
    writer::WriterOptions options;
    options.method = method;
    options.solid = solid;
    writer::WriterStats stats;
    return writer::buildArchive(inputs, options, stats);
}

// The writer's archives are slow to make at the higher methods: made once.
const Bytes& cachedArchive(int method, bool solid)
{
    static std::vector<std::pair<int, Bytes>> made;
    const int key = method * 2 + (solid ? 1 : 0);
    for (const auto& m : made)
        if (m.first == key)
            return m.second;
    made.emplace_back(key, writerArchive(method, solid));
    return made.back().second;
}

struct WalkOutcome {
    WalkResult result;
    struct Entry {
        std::string name;
        EntryStatus status;
        Bytes data;
        DecoderImage image;
    };
    std::vector<Entry> entries;
};

class ImageRecorder : public EntryVisitor {
public:
    EntryChoice choose(const WalkedEntry&) override { return EntryChoice::Extract; }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        WalkOutcome::Entry e{entry.name, status, {}, DecoderImage::take()};
        if (data != nullptr)
            e.data.assign(data, data + size);
        entries.push_back(std::move(e));
        return true;
    }
    std::vector<WalkOutcome::Entry> entries;
};

WalkOutcome walkWithImages(const Bytes& archive)
{
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    ImageRecorder recorder;
    WalkOutcome outcome;
    outcome.result = walkArchive(source, nullptr, recorder, currentDecoder);
    outcome.entries = std::move(recorder.entries);
    return outcome;
}

struct Extraction {
    int ok;
    std::uint32_t count;
    Bytes data;
};

Extraction extractByName(const Bytes& archive, const std::string& name)
{
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    std::uint8_t* output = nullptr;
    Extraction e{};
    e.count = 0xDEADBEEF;
    e.ok = extractEntry(&output, &e.count, name.c_str(), source, nullptr);
    if (output != nullptr) {
        e.data.assign(output, output + e.count);
        std::free(output);
    }
    return e;
}

// Both forms on the whole archive: the one-pass walk, with the decoder's
// record after every entry, and (with `byName`) extraction by name of every
// entry. Returns how many entries came out OK in the plain form and how
// many there were, so that callers tell damaged runs from intact ones.
struct Tally {
    int ok = 0;
    int entries = 0;
};

Tally expectSameArchive(const Bytes& archive, const std::string& what, bool byName)
{
    const WalkOutcome plain = withPlain(true, [&] { return walkWithImages(archive); });
    SCOPED_TRACE(what);
    Tally tally;
    tally.entries = static_cast<int>(plain.entries.size());
    for (const WalkOutcome::Entry& p : plain.entries)
        tally.ok += p.status == EntryStatus::Ok;
    forEachAudioRoundsForm([&] {
        const WalkOutcome fast = withPlain(false, [&] { return walkWithImages(archive); });
        EXPECT_EQ(fast.result, plain.result);
        EXPECT_EQ(fast.entries.size(), plain.entries.size());
        for (std::size_t i = 0; i < plain.entries.size() && i < fast.entries.size(); ++i) {
            const WalkOutcome::Entry& p = plain.entries[i];
            const WalkOutcome::Entry& f = fast.entries[i];
            SCOPED_TRACE("entry " + p.name);
            EXPECT_EQ(f.name, p.name);
            EXPECT_EQ(f.status, p.status);
            EXPECT_TRUE(f.data == p.data) << "delivered bytes differ";
            EXPECT_EQ(differences(p.image, f.image), "");
        }
    });
    if (byName) {
        // The product's extraction by name against the plain walk's entry of
        // that name (the first one, as extractEntry takes the first match).
        for (std::size_t i = 0; i < plain.entries.size(); ++i) {
            const WalkOutcome::Entry& p = plain.entries[i];
            bool earlier = false;
            for (std::size_t k = 0; k < i; ++k)
                earlier = earlier ||
                          compareEntryNames(plain.entries[k].name.c_str(), p.name.c_str()) == 0;
            if (earlier)
                continue;
            const Extraction b = extractByName(archive, p.name);
            SCOPED_TRACE("extractEntry " + p.name);
            EXPECT_EQ(b.ok, p.status == EntryStatus::Ok ? 1 : 0);
            EXPECT_EQ(b.count, static_cast<std::uint32_t>(p.data.size()));
            EXPECT_TRUE(b.data == p.data) << "extracted bytes differ";
        }
    }
    return tally;
}

Bytes flipBits(Bytes data, std::size_t from, int flips, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    if (data.size() <= from)
        return data;
    std::uniform_int_distribution<std::size_t> where(from, data.size() - 1);
    for (int i = 0; i < flips; ++i)
        data[where(rng)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    return data;
}

Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// Where an archive's first entry data starts: damage goes behind it, so
// that the walk still finds the headers and decodes what follows.
std::size_t firstDataOffset(const Bytes& archive)
{
    std::size_t at = rar::kMarkerSize;
    at += le16(archive, at + 5);
    return at;
}

// ---- the tests -----------------------------------------------------------

// Every 16-bit value after bits of an earlier code, decoded by the plain
// form's limits and by the quick forms that the table's width allows.
void expectQuickDecodesAsLimits(const DecodeTable& table, QuickWidth width, std::uint32_t count,
                                int round)
{
    // The code at bit offsets 0 and 5 of the first byte, behind bits that
    // belong to an earlier code.
    for (const std::uint32_t bitOffset : {0u, 5u}) {
        for (std::uint32_t v = 0; v < 0x10000; ++v) {
            const std::uint32_t earlier = 0xB7000000u & ~(0xFFFFFFFFu >> bitOffset);
            const std::uint32_t stream = earlier | v << (16 - bitOffset);
            for (int i = 0; i < 4; ++i)
                unpackState.inputBuffer[i] = static_cast<std::uint8_t>(stream >> (24 - 8 * i));
            unpackState.inputPos = 0;
            unpackState.inputBit = static_cast<std::int32_t>(bitOffset);
            const std::uint32_t plain = reference::decodeSymbolPlain(table);
            const std::int32_t plainAt = unpackState.inputPos * 8 + unpackState.inputBit;
            unpackState.inputPos = 0;
            unpackState.inputBit = static_cast<std::int32_t>(bitOffset);
            const std::uint32_t fast = decodeSymbol(table);
            const std::int32_t fastAt = unpackState.inputPos * 8 + unpackState.inputBit;
            // The packed form the multimedia loop uses, on the same 16 bits,
            // by the table's own width.
            const std::uint32_t packed = decodePackedInline(table, v);
            if ((packed >> 4) != plain || static_cast<std::int32_t>(packed & 15) !=
                                              plainAt - static_cast<std::int32_t>(bitOffset)) {
                FAIL() << "count " << count << " round " << round << " value " << std::hex << v
                       << ": packed decode " << (packed >> 4) << "/" << (packed & 15) << " against "
                       << plain << " at bit " << plainAt << " ("
                       << (width == QuickWidth::full ? "full" : "fitted") << ")";
            }
            if (plain != fast || plainAt != fastAt) {
                FAIL() << "count " << count << " round " << round << " value " << std::hex << v
                       << ": symbol " << plain << " at bit " << plainAt << " against " << fast
                       << " at bit " << fastAt;
            }
        }
    }
}

TEST(DecoderForms, QuickTablesDecodeEveryValueAsTheLimitsDo)
{
    // Complete, incomplete, over-subscribed and empty sets of every size
    // that the decoder builds, with long codes among them, in quick tables
    // of both widths.
    std::mt19937 rng(7);
    const std::uint32_t sizes[] = {rar20::kMainSymbols, rar20::kDistanceSymbols,
                                   rar20::kRecentLengthSymbols, rar20::kCodeLengthSymbols,
                                   rar20::kAudioSymbols};
    for (int round = 0; round < 40; ++round) {
        for (const std::uint32_t count : sizes) {
            std::vector<std::uint8_t> lengths(count);
            const int kind = round % 4;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (kind == 0)
                    lengths[i] = static_cast<std::uint8_t>(rng() % 16);  // mostly over-subscribed
                else if (kind == 1)
                    lengths[i] = static_cast<std::uint8_t>(
                        rng() % 3 == 0 ? 0 : 9 + rng() % 7);  // long, incomplete
                else if (kind == 2)
                    lengths[i] = static_cast<std::uint8_t>(
                        rng() % 5 == 0 ? 0 : (rng() % 16) | 16);  // modulo 16
                else
                    lengths[i] = 0;
            }
            if (kind == 3 && round % 8 == 3) {
                // A complete code with lengths 1 to 15 and one of 15 more.
                for (std::uint32_t i = 0; i < 15 && i < count; ++i)
                    lengths[i] = static_cast<std::uint8_t>(i + 1);
                if (count > 15)
                    lengths[15] = 15;
            }
            if (kind == 3 && round % 16 == 7) {
                // A few short codes that leave most values uncoded: a fitted
                // table narrower than kQuickBits with entries of 0.
                lengths[0] = 2;
                lengths[count / 2] = 3;
                lengths[count - 1] = 5;
            }
            for (const QuickWidth width : {QuickWidth::fitted, QuickWidth::full}) {
                SCOPED_TRACE(width == QuickWidth::full ? "full quick table" : "fitted quick table");
                DecodeTable table;
                std::memset(&table, 0xA5, sizeof table);  // an earlier build's leftovers
                buildDecodeTable(lengths.data(), table, count, width);
                expectQuickDecodesAsLimits(table, width, count, round);
            }
        }
    }
}

TEST(DecoderForms, TheSampleArchive)
{
    const Tally tally = expectSameArchive(testsupport::sampleArchive(), "sample archive", true);
    EXPECT_EQ(tally.entries, 7);
    EXPECT_EQ(tally.ok, tally.entries);
}

TEST(DecoderForms, WriterArchivesAtSeveralMethods)
{
    const std::size_t files = contents().size();
    for (const int method : {1, 3, 5}) {
        for (const bool solid : {true, false}) {
            const Bytes& archive = cachedArchive(method, solid);
            const std::string what = "-m" + std::to_string(method) + (solid ? " solid" : "");
            // Every file and the directory decode and pass their checks.
            const Tally tally = expectSameArchive(archive, what, false);
            EXPECT_EQ(tally.entries, static_cast<int>(files) + 1) << what;
            EXPECT_EQ(tally.ok, tally.entries) << what;
        }
    }
    // Extraction by name decodes from the first entry on every call.
    expectSameArchive(cachedArchive(3, true), "-m3 solid by name", true);
}

TEST(DecoderForms, DamagedArchives)
{
    int damagedRuns = 0;
    for (const int method : {1, 5}) {
        const Bytes& archive = cachedArchive(method, true);
        const std::size_t from = firstDataOffset(archive);
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            const int flips = seed <= 3 ? 1 : 40;
            const Bytes damaged =
                flipBits(archive, from, flips, seed * 31 + static_cast<std::uint32_t>(method));
            const Tally tally =
                expectSameArchive(damaged,
                                  "-m" + std::to_string(method) + " flips " +
                                      std::to_string(flips) + " seed " + std::to_string(seed),
                                  seed == 1);
            damagedRuns += tally.ok < tally.entries;
        }
        for (const std::size_t keep :
             {archive.size() / 3, archive.size() / 2, archive.size() - 1}) {
            const Bytes cut(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(keep));
            expectSameArchive(
                cut, "-m" + std::to_string(method) + " cut to " + std::to_string(keep), false);
        }
    }
    // The damage must have spoiled entries, or the runs above test nothing
    // that the intact archives did not.
    EXPECT_GT(damagedRuns, 6);
}

TEST(DecoderForms, WriterEntriesDamagedAndCut)
{
    // Each entry of a non-solid archive alone, then spoilt: bits flipped,
    // the data cut short, the tail replaced by random bytes; and decoded
    // as a solid continuation of the entry before it.
    const std::vector<PackedEntry> entries = packedEntries(cachedArchive(5, false));
    ASSERT_GE(entries.size(), contents().size() - 1);
    std::uint32_t seed = 100;
    for (const PackedEntry& e : entries) {
        const std::string what = "entry of " + std::to_string(e.unpSize) + " bytes";
        expectSameRaw({{e.packed, e.unpSize, false, true}}, what);
        for (const int flips : {1, 3, 20}) {
            const Bytes damaged = flipBits(e.packed, 0, flips, ++seed);
            expectSameRaw({{damaged, e.unpSize, false, true}, {damaged, e.unpSize, true, true}},
                          what + ", " + std::to_string(flips) + " flips");
        }
        for (const std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{40},
                                       e.packed.size() / 2, e.packed.size() - 1}) {
            if (keep > e.packed.size())
                continue;
            Bytes cut(e.packed.begin(), e.packed.begin() + static_cast<std::ptrdiff_t>(keep));
            expectSameRaw({{cut, e.unpSize, false, true}},
                          what + ", cut to " + std::to_string(keep));
            const Bytes tail = randomBytes(e.packed.size() - keep, ++seed);
            cut.insert(cut.end(), tail.begin(), tail.end());
            expectSameRaw({{cut, e.unpSize, false, true}},
                          what + ", random from " + std::to_string(keep));
        }
        // Too small and too large an output capacity, and not wanted.
        expectSameRaw({{e.packed, e.unpSize / 2, false, true},
                       {e.packed, e.unpSize + 1000, true, true},
                       {e.packed, e.unpSize, true, false}},
                      what + ", other sizes");
    }
}

TEST(DecoderForms, AWindowPromisedToTheDecoderIsClearedWheneverAnEntryWroteIntoIt)
{
    // The same entries on a window promised to the decoder (whose clear an
    // entry without the solid flag skips while nothing was written since
    // the last one) and on one that is not (cleared by every such entry),
    // in both forms: everything must agree, the window's bytes included.
    // Entries without the solid flag follow entries that wrote and entries
    // that wrote nothing (empty, as a directory's; or cut to nothing).
    const std::vector<PackedEntry> packed = packedEntries(cachedArchive(5, false));
    ASSERT_GE(packed.size(), contents().size() - 1);
    const RawEntry empty{{}, 0, false, true};
    std::vector<RawEntry> entries = {empty, empty};
    std::uint32_t seed = 5000;
    for (const PackedEntry& e : packed) {
        entries.push_back({e.packed, e.unpSize, false, true});
        entries.push_back(empty);
        entries.push_back({e.packed, e.unpSize, false, seed % 2 == 0});
        entries.push_back({flipBits(e.packed, 0, 3, ++seed), e.unpSize, false, true});
        entries.push_back({Bytes(e.packed.begin(), e.packed.begin() + static_cast<std::ptrdiff_t>(
                                                                          e.packed.size() / 2)),
                           e.unpSize, false, true});
        entries.push_back({randomBytes(300, ++seed), 2000, false, true});
        entries.push_back({e.packed, e.unpSize, true, true});
    }
    const std::uint32_t zeroWindowCrc = crc32Of(Bytes(kWindow, 0).data(), kWindow);
    int wroteThenFresh = 0;
    for (const bool plain : {true, false}) {
        const std::vector<RawResult> cleared = withPlain(plain, [&] { return decodeRaw(entries); });
        const std::vector<RawResult> promised =
            withPlain(plain, [&] { return decodeRaw(entries, nullptr, true); });
        ASSERT_EQ(cleared.size(), entries.size());
        ASSERT_EQ(promised.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(std::string(plain ? "plain" : "fast") + ", entry " + std::to_string(i));
            EXPECT_EQ(promised[i].count, cleared[i].count);
            EXPECT_EQ(promised[i].remainingOutput, cleared[i].remainingOutput);
            EXPECT_TRUE(promised[i].output == cleared[i].output) << "output bytes differ";
            EXPECT_EQ(differences(cleared[i].image, promised[i].image), "");
            // Counted: an entry without the solid flag right after one
            // that left bytes in the window, so that its clear mattered.
            if (i > 0 && !entries[i].solid && cleared[i - 1].image.windowCrc != zeroWindowCrc)
                ++wroteThenFresh;
        }
    }
    EXPECT_GT(wroteThenFresh, 20);
}

TEST(DecoderForms, AWindowPromisedToTheDecoderIsClearedOfWhatWentAroundItsEnd)
{
    // Entries that write across the window's end: one that makes more than
    // the window holds, and a solid one that starts late in the window and
    // goes on past its end. The entry without the solid flag after each must
    // find the promised window as zeroed as one that is cleared whole.
    std::uint32_t seed = 7000;
    Bytes whole = randomBytes(1300000, ++seed);
    whole[0] = static_cast<std::uint8_t>(0x80 | (whole[0] & 0x0F));
    Bytes late = randomBytes(1000000, ++seed);
    late[0] = static_cast<std::uint8_t>(0x80 | (late[0] & 0x0F));
    const std::vector<RawEntry> entries = {
        {whole, 1u << 21, false, true},
        {randomBytes(300, ++seed), 2000, false, true},
        {late, 900000, false, true},
        {randomBytes(400000, ++seed), 300000, true, true},
        {randomBytes(300, ++seed), 2000, false, true},
    };
    const std::vector<RawResult> cleared = decodeRaw(entries);
    const std::vector<RawResult> promised = decodeRaw(entries, nullptr, true);
    ASSERT_EQ(cleared.size(), entries.size());
    ASSERT_EQ(promised.size(), entries.size());
    // The entries wrote what this test is about.
    EXPECT_GT(cleared[0].count, kWindow);
    EXPECT_EQ(cleared[2].count + cleared[3].count, 1200000u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(promised[i].count, cleared[i].count);
        EXPECT_TRUE(promised[i].output == cleared[i].output) << "output bytes differ";
        EXPECT_EQ(differences(cleared[i].image, promised[i].image), "");
    }
}

TEST(DecoderForms, APromisedWindowIsClearedOnlyAsFarAsAnEntryWhoseInputRanOutWrote)
{
    // An entry cut short claims far more than the window holds and makes a
    // fraction of it before its input runs out. The clear before the next
    // fresh entry zeroes what it made and stops there: a byte near the
    // window's end, put there behind the decoder's back, is still there.
    const std::vector<PackedEntry> packed = packedEntries(cachedArchive(5, false));
    const auto text = std::find_if(packed.begin(), packed.end(),
                                   [](const PackedEntry& p) { return p.unpSize == 300000; });
    ASSERT_NE(text, packed.end());
    const PackedEntry& e = *text;
    const Bytes cut(e.packed.begin(),
                    e.packed.begin() + static_cast<std::ptrdiff_t>(e.packed.size() / 2));
    constexpr std::uint32_t kMarkerAt = kWindow - 16;
    std::uint8_t markerSeen = 0;
    std::uint32_t crcWithoutMarker = 0;
    const std::vector<RawEntry> entries = {
        {cut, 8u * kWindow, false, true, [] { unpackState.window[kMarkerAt] = 0x5A; }},
        {randomBytes(300, 11000), 2000, false, true},
        {{},
         0,
         true,
         true,
         [&] {
             std::uint8_t* window = unpackState.window;
             markerSeen = window[kMarkerAt];
             window[kMarkerAt] = 0;
             crcWithoutMarker = crc32Of(window, kWindow);
             window[kMarkerAt] = markerSeen;
         }},
    };
    const std::vector<RawResult> promised = decodeRaw(entries, nullptr, true);
    ASSERT_EQ(promised.size(), entries.size());
    EXPECT_GT(promised[0].count, 0u);
    EXPECT_LT(promised[0].count, kMarkerAt);
    EXPECT_EQ(promised[0].remainingOutput, -1);
    EXPECT_EQ(markerSeen, 0x5A);
    // Apart from that byte the window is what a whole clear leaves.
    const std::uint32_t promisedCrc = crcWithoutMarker;
    const std::vector<RawResult> cleared = decodeRaw(entries);
    EXPECT_EQ(markerSeen, 0);
    EXPECT_EQ(crcWithoutMarker, promisedCrc);
    EXPECT_TRUE(cleared[1].output == promised[1].output);
}

TEST(DecoderForms, WalksInALentWindowGiveWhatWalksInTheirOwnGive)
{
    // One window lent to walk after walk (as the fuzz targets lend theirs):
    // each walk clears only what the walks before wrote, and must deliver
    // the same statuses and bytes, and leave the same decoder record and
    // window, as a walk in a window of its own. Intact and damaged archives
    // alternate, solid and not.
    std::vector<Bytes> archives;
    std::uint32_t seed = 9000;
    for (const int method : {1, 3, 5}) {
        for (const bool solid : {false, true}) {
            const Bytes& a = cachedArchive(method, solid);
            archives.push_back(a);
            archives.push_back(flipBits(a, firstDataOffset(a), 4, ++seed));
        }
    }
    archives.push_back(testsupport::sampleArchive());
    std::vector<WalkOutcome> own;
    for (const Bytes& a : archives)
        own.push_back(walkWithImages(a));

    Bytes window(kWindow, 0xCD);
    lendWalkWindow(window.data());
    for (std::size_t i = 0; i < archives.size(); ++i) {
        SCOPED_TRACE("archive " + std::to_string(i));
        const WalkOutcome lent = walkWithImages(archives[i]);
        EXPECT_EQ(lent.result, own[i].result);
        ASSERT_EQ(lent.entries.size(), own[i].entries.size());
        for (std::size_t k = 0; k < lent.entries.size(); ++k) {
            SCOPED_TRACE("entry " + own[i].entries[k].name);
            EXPECT_EQ(lent.entries[k].status, own[i].entries[k].status);
            EXPECT_TRUE(lent.entries[k].data == own[i].entries[k].data);
            EXPECT_EQ(differences(own[i].entries[k].image, lent.entries[k].image), "");
        }
    }
    lendWalkWindow(nullptr);
}

TEST(DecoderForms, RandomInput)
{
    // Random packed bytes of every size around the refill points, with
    // their first bits set to an LZ table set, a multimedia set of one to
    // four channels, or left as they came; then solid entries after them.
    std::uint32_t seed = 1000;
    const std::size_t sizes[] = {0,    1,    5,     31,    200,   8191,  8192,
                                 8193, 8200, 16352, 16353, 40000, 200000};
    const std::uint8_t heads[] = {0x00, 0x40, 0x80, 0x90, 0xA0, 0xF0};
    for (const std::size_t size : sizes) {
        for (int head = -1; head < static_cast<int>(sizeof heads); ++head) {
            Bytes packed = randomBytes(size, ++seed);
            if (head >= 0 && !packed.empty())
                packed[0] = static_cast<std::uint8_t>(heads[head] | (packed[0] & 0x0F));
            const std::uint32_t unpSize = static_cast<std::uint32_t>(size * 3 + 300);
            const Bytes next = randomBytes(size / 2 + 10, ++seed);
            expectSameRaw({{packed, unpSize, false, true},
                           {next, 5000, true, true},
                           {packed, 1u << 21, true, seed % 2 == 0}},
                          "random " + std::to_string(size) + " head " + std::to_string(head));
        }
    }
}

TEST(DecoderForms, LzRunsOfEveryKindOfSymbolAcrossTheWindowsEnd)
{
    // One LZ table set that codes every symbol but the new-tables code,
    // then random bits: literals, matches of every length slot, the
    // recent-distance and short kinds, and distances up to the window's
    // size, more than 3 MB of them, so that runs start at many places just
    // before the window's end and matches cross it, on both sides. The
    // codes leave part of the code space unused, which decodes through the
    // 15-bit limit. A solid entry goes on from where the first one ended.
    std::uint32_t seed = 7000;
    for (int round = 0; round < 3; ++round) {
        testsupport::Lengths lengths(testsupport::kLzTableSize, 0);
        for (unsigned i = 0; i < rar20::kLiteralSymbols; ++i)
            lengths[i] = 9;
        for (unsigned i = rar20::kLiteralSymbols; i < rar20::kMainSymbols; ++i)
            lengths[i] = i == rar20::kLzNewTables ? 0 : static_cast<std::uint8_t>(7 + round % 2);
        for (unsigned i = 0; i < rar20::kDistanceSymbols; ++i)
            lengths[rar20::kMainSymbols + i] = 6;
        for (unsigned i = 0; i < rar20::kRecentLengthSymbols; ++i)
            lengths[rar20::kMainSymbols + rar20::kDistanceSymbols + i] = 5;
        std::mt19937 rng(++seed);
        testsupport::Rar20Writer w;
        w.lzTables(lengths);
        for (int i = 0; i < 60000; ++i)
            w.bits(rng(), 32);
        const Bytes packed = w.finishEntry();
        const std::vector<RawEntry> entries = {{packed, 3u << 20, false, true},
                                               {randomBytes(20000, ++seed), 300000, true, true}};
        // The bits last for the whole entry, which crosses the window's end
        // twice at least (its last flush may not fit: the last match may
        // carry it past its size).
        const std::vector<RawResult> made = withPlain(false, [&] { return decodeRaw(entries); });
        ASSERT_GT(made[0].count, 2u << 20) << "round " << round;
        expectSameRaw(entries, "LZ across the window's end, round " + std::to_string(round));
    }
}

TEST(DecoderForms, LongMultimediaRunsAcrossTheWindowsEnd)
{
    // Random bytes behind a multimedia header of one to four channels: the
    // fast loop's runs of multimedia bytes end at refills, at flushes, at
    // the window's end (more than 1 MB comes out) and at new-tables codes.
    std::uint32_t seed = 5000;
    const std::uint8_t heads[] = {0x80, 0x90, 0xA0, 0xB0, 0xF0};
    for (const std::uint8_t head : heads) {
        Bytes packed = randomBytes(1300000, ++seed);
        packed[0] = static_cast<std::uint8_t>(head | (packed[0] & 0x0F));
        expectSameRaw(
            {{packed, 1u << 22, false, true}, {randomBytes(30000, ++seed), 40000, true, true}},
            "multimedia run, head " + std::to_string(head));
    }
}

// The end of a long multimedia entry of `channels` channels that `made`
// bytes have gone into: a last table set of one length with a thousand
// bytes in it. The stream must be whole (the plain form makes every byte of
// it), and every other form must give what the plain one gives.
void finishLongMultimediaEntry(testsupport::Rar20Writer& w, std::uint32_t made, unsigned channels,
                               std::mt19937& rng)
{
    w.audioTables(channels, testsupport::Lengths(channels * testsupport::kAudioSymbols, 8));
    for (int i = 0; i < 1000; ++i, ++made)
        w.audioSymbol(rng() % 256);
    const Bytes packed = w.finishEntry();
    ASSERT_GT(made, 300000u);
    const std::vector<RawResult> plain = withPlain(true, [&] {
        return decodeRaw({{packed, made, false, true}});
    });
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].count, made);
    expectSameRaw({{packed, made, false, true}}, std::to_string(channels) + " channels");
}

TEST(DecoderForms, LongMultimediaEntriesWithShortNewTablesCodes)
{
    // Long multimedia entries (the fast loop decodes two codes at once in
    // those) whose new-tables code is among the shortest, so that it often
    // follows a short residual code within a few bits: it must end the
    // bytes there and have its table set read, as the plain form does. One
    // to four channels; the table sets change the lengths as they go.
    std::mt19937 rng(31);
    for (const unsigned channels : {1u, 2u, 3u, 4u}) {
        testsupport::Rar20Writer w;
        std::uint32_t made = 0;
        for (int set = 0; set < 12; ++set) {
            // 256 gets 2 bits, eight residuals 4 bits, the rest 10 bits
            // (an incomplete code); which eight changes from set to set.
            testsupport::Lengths lengths(channels * testsupport::kAudioSymbols, 10);
            for (unsigned c = 0; c < channels; ++c) {
                std::uint8_t* own = &lengths[c * testsupport::kAudioSymbols];
                own[256] = 2;
                for (unsigned i = 0; i < 8; ++i)
                    own[(set * 31 + c * 7 + i * 29) % 256] = 4;
            }
            w.audioTables(channels, lengths, set % 2 == 1);
            const int symbols = 20000 + static_cast<int>(rng() % 20000);
            for (int i = 0; i < symbols; ++i) {
                const unsigned c = w.currentChannel();
                const unsigned shortOne = (set * 31 + c * 7 + (rng() % 8) * 29) % 256;
                w.audioSymbol(rng() % 8 != 0 ? shortOne : rng() % 256);
                ++made;
            }
            w.audioSymbol(256);
        }
        finishLongMultimediaEntry(w, made, channels, rng);
    }
}

TEST(DecoderForms, LongMultimediaEntriesWithNarrowQuickTables)
{
    // Long multimedia entries (two codes per lookup) whose channels' codes
    // are all short, each channel's of another length, so that every quick
    // table is fitted narrower than the widest and the pair tables index the
    // two channels of a pair by different widths. Some sets are complete
    // codes of one length, some leave values uncoded; the lengths change
    // from set to set, and so the widths with them.
    std::mt19937 rng(43);
    for (const unsigned channels : {1u, 2u, 3u, 4u}) {
        testsupport::Rar20Writer w;
        std::uint32_t made = 0;
        for (int set = 0; set < 10; ++set) {
            testsupport::Lengths lengths(channels * testsupport::kAudioSymbols, 0);
            std::vector<std::vector<unsigned>> coded(channels);
            for (unsigned c = 0; c < channels; ++c) {
                std::uint8_t* own = &lengths[c * testsupport::kAudioSymbols];
                // 2^bits codes of `bits` bits, the new-tables code among
                // them; every other set drops a quarter of them.
                const unsigned bits = 1 + (set + 2 * c) % 8;
                const unsigned codes = 1u << bits;
                const unsigned used = set % 2 == 0 || codes < 4 ? codes : codes - codes / 4;
                own[256] = static_cast<std::uint8_t>(bits);
                for (unsigned i = 0; i + 1 < used; ++i) {
                    const unsigned residual = (set * 37 + c * 11 + i * 53) % 256;
                    if (own[residual] == 0) {
                        own[residual] = static_cast<std::uint8_t>(bits);
                        coded[c].push_back(residual);
                    }
                }
            }
            w.audioTables(channels, lengths, set % 3 == 1);
            const int symbols = 30000 + static_cast<int>(rng() % 20000);
            for (int i = 0; i < symbols; ++i, ++made) {
                const std::vector<unsigned>& own = coded[w.currentChannel()];
                w.audioSymbol(own[rng() % own.size()]);
            }
            w.audioSymbol(256);
        }
        finishLongMultimediaEntry(w, made, channels, rng);
    }
}

TEST(DecoderForms, MultimediaWithChannelRecordsSetByHand)
{
    // Channel records outside what decoding leaves (set by hand, as a test
    // or a damaged state could): the fast loop must still give the plain
    // form's bytes, sums and weights.
    const auto spoil = [](std::uint32_t kind) {
        return [kind] {
            for (AudioChannel& c : unpackState.audioChannels) {
                c.lastDelta = kind == 0 ? 300 : 5;
                c.deltas[0] = kind == 1 ? -200 : 3;
                c.deltas[1] = kind == 2 ? 1000 : -7;
                c.deltas[2] = kind == 3 ? -40000 : 11;
                c.deltas[3] = kind == 6 ? 70000 : 600;
                c.weights[0] = 9;
                c.weights[1] = kind == 6 ? 40000 : 0;
                c.weights[4] = -20;
                c.errorSums[3] = 0xFFFFFFF0u;
                c.byteCount = kind == 5 ? 29 : 5;  // adapting soon, or not before the end
                c.lastByte = kind == 7 ? 300 : 77;
            }
            unpackState.channelDelta = kind == 4 ? -129 : 2;
            unpackState.audioMode = 1;
            unpackState.channelCount = 4;
            unpackState.currentChannel = 2;
        };
    };
    std::uint32_t seed = 7000;
    for (std::uint32_t kind = 0; kind < 8; ++kind) {
        // A solid entry goes on with the records; its first bits are
        // multimedia symbols under the tables of a first entry.
        Bytes first = randomBytes(3000, ++seed);
        first[0] = static_cast<std::uint8_t>(0xF0 | (first[0] & 0x0F));
        expectSameRaw({{randomBytes(20000, ++seed), 30000, true, true}},
                      "records by hand " + std::to_string(kind), spoil(kind));
        // Ending before the channels adapt, so the sums are compared too.
        expectSameRaw({{randomBytes(200, ++seed), 10, true, true}},
                      "records by hand, short " + std::to_string(kind), spoil(kind));
        // The first entry reads a multimedia table set of four channels
        // (its own reset clears the records); they are spoilt before the
        // second, solid one decodes under those tables.
        const auto spoilKeepingTables = [&spoil, kind] {
            const std::int32_t channels = unpackState.channelCount;
            const std::int32_t mode = unpackState.audioMode;
            spoil(kind)();
            unpackState.channelCount = channels;
            unpackState.audioMode = mode;
            unpackState.currentChannel = channels > 1 ? 1 : 0;
        };
        expectSameRaw({{first, 500, false, true},
                       {randomBytes(20000, ++seed), 30000, true, true, spoilKeepingTables}},
                      "records by hand after tables " + std::to_string(kind));
    }
}

}  // namespace

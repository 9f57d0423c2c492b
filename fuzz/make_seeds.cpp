// make_fuzz_seeds DIR: writes the seed corpora of the fuzz targets into
// DIR/<target>/ from archives that this project's own tools make: kelpack's
// writer (buildArchive, every method, solid or not, with and without a
// password) and the test tools (the solid sample archive, and small
// hand-built archives with unusual blocks). The output is the same on every
// run, so the committed corpus can be made again at will.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "support/archive_builder.h"
#include "support/bit_writer.h"
#include "support/sample_archive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pack::ArchiveInput;
using pack::WriterOptions;

const char kPassword[] = "kelmira";

std::filesystem::path outDir;
bool failed = false;

void save(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path dir = outDir / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
        failed = true;
    }
}

Bytes textData(std::size_t size, unsigned seed)
{
    static const char* words[] = {"Kelmira ", "receives ",  "satellite ", "television ",
                                  "and ",     "records ",   "channels ",  "to ",
                                  "the ",     "timeshift ", "buffer.\r\n"};
    Bytes out;
    unsigned x = seed;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 11];
        for (const char* p = w; *p && out.size() < size; ++p)
            out.push_back(static_cast<std::uint8_t>(*p));
    }
    return out;
}

Bytes noiseData(std::size_t size, unsigned seed)
{
    Bytes out;
    unsigned x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        out.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    return out;
}

// Interleaved 8-bit channels of slow waves: what the multimedia coder is for.
Bytes waveData(std::size_t size, unsigned channels)
{
    Bytes out;
    for (std::size_t i = 0; out.size() < size; ++i) {
        for (unsigned c = 0; c < channels && out.size() < size; ++c)
            out.push_back(
                static_cast<std::uint8_t>(128 + (60 + 10 * c) * std::sin(i * (0.05 + 0.02 * c))));
    }
    return out;
}

std::vector<ArchiveInput> productFiles()
{
    std::vector<ArchiveInput> files;
    const auto add = [&](const std::string& name, bool directory, Bytes data) {
        ArchiveInput e;
        e.name = name;
        e.directory = directory;
        e.data = std::move(data);
        e.dosTime = 0x30CF6000u;
        files.push_back(std::move(e));
    };
    add("Kelmira", true, {});
    add("Kelmira\\Docs", true, {});
    add("Kelmira\\readme.txt", false, textData(700, 1));
    add("Kelmira\\Docs\\licence.txt", false, textData(90, 2));
    add("Kelmira\\tone.raw", false, waveData(1500, 2));
    add("Kelmira\\stereo16.raw", false, waveData(1200, 4));
    add("Kelmira\\empty.ini", false, {});
    add("Kelmira\\data.bin", false, noiseData(300, 3));
    add("Kelmira\\notes.txt", false, textData(500, 1));
    pack::orderEntries(files);
    return files;
}

Bytes written(const std::vector<ArchiveInput>& files, int method, bool solid, bool encrypted,
              bool tablesAtEntryEnd = true)
{
    WriterOptions options;
    options.method = method;
    options.solid = solid;
    options.password = encrypted ? kPassword : "";
    options.tablesAtEntryEnd = tablesAtEntryEnd;
    pack::WriterStats stats;
    return pack::buildArchive(files, options, stats);
}

// The archive targets read whole archives; their last byte steers options
// (see each target), so every archive goes in as it is and with a byte
// appended that asks for the password (and, in the walk, for every entry).
void saveArchive(const std::string& name, const Bytes& archive)
{
    for (const char* target : {"listing", "extract", "walk"})
        save(target, name + ".rar", archive);
    Bytes withPassword = archive;
    withPassword.push_back(0x01);
    save("extract", name + "-p.rar", withPassword);
    save("walk", name + "-p.rar", withPassword);
}

struct RawEntry {
    std::uint16_t flags;
    std::uint32_t unpSize;
    std::uint8_t method;
    Bytes packed;
};

std::vector<RawEntry> entriesOf(const Bytes& a)
{
    std::vector<RawEntry> out;
    std::size_t at = 7 + (a[12] | a[13] << 8);
    while (at + 32 <= a.size()) {
        const auto le16 = [&](std::size_t p) {
            return static_cast<std::uint32_t>(a[p] | a[p + 1] << 8);
        };
        const auto le32 = [&](std::size_t p) { return le16(p) | le16(p + 2) << 16; };
        const std::uint32_t headSize = le16(at + 5);
        const std::uint32_t packSize = le32(at + 7);
        RawEntry e{static_cast<std::uint16_t>(le16(at + 3)), le32(at + 11), a[at + 25], {}};
        e.packed.assign(a.begin() + at + headSize, a.begin() + at + headSize + packSize);
        out.push_back(std::move(e));
        at += headSize + packSize;
    }
    return out;
}

// The decompressor target's input: its plan, then the packed data.
void saveUnpackRun(const std::string& name, const std::vector<RawEntry>& all,
                   bool skipFirst = false)
{
    std::vector<const RawEntry*> run;
    for (const RawEntry& e : all) {
        if (e.method != 0x30 && (e.flags & 0x00E0) != 0x00E0 && run.size() < 8)
            run.push_back(&e);
    }
    if (run.empty())
        return;
    Bytes seed = {static_cast<std::uint8_t>(run.size() - 1)};
    for (std::size_t i = 0; i < run.size(); ++i) {
        const RawEntry& e = *run[i];
        seed.push_back(static_cast<std::uint8_t>(((e.flags & 0x0010) ? 1 : 0) |
                                                 (skipFirst && i == 0 ? 2 : 0)));
        seed.push_back(static_cast<std::uint8_t>(e.unpSize));
        seed.push_back(static_cast<std::uint8_t>(e.unpSize >> 8));
        seed.push_back(static_cast<std::uint8_t>(e.unpSize >> 16));
        seed.push_back(static_cast<std::uint8_t>(e.packed.size()));
        seed.push_back(static_cast<std::uint8_t>(e.packed.size() >> 8));
    }
    for (const RawEntry* e : run)
        seed.insert(seed.end(), e->packed.begin(), e->packed.end());
    save("unpack", name + ".bin", seed);
    save("forms", name + ".bin", seed);
}

// A run in the decompressor targets' layout: the plan of `entries`
// (flags, unpacked size, packed data), the forms target's channel records
// when there are any, then the packed data.
struct PlannedSeedEntry {
    std::uint8_t flags;
    std::uint32_t unpSize;
    Bytes packed;
};

Bytes plannedRun(const std::vector<PlannedSeedEntry>& entries, const Bytes& records = {})
{
    Bytes seed = {static_cast<std::uint8_t>((entries.size() - 1) | (records.empty() ? 0 : 0x08))};
    for (const PlannedSeedEntry& e : entries) {
        seed.push_back(e.flags);
        seed.push_back(static_cast<std::uint8_t>(e.unpSize));
        seed.push_back(static_cast<std::uint8_t>(e.unpSize >> 8));
        seed.push_back(static_cast<std::uint8_t>(e.unpSize >> 16));
        seed.push_back(static_cast<std::uint8_t>(e.packed.size()));
        seed.push_back(static_cast<std::uint8_t>(e.packed.size() >> 8));
    }
    seed.insert(seed.end(), records.begin(), records.end());
    for (const PlannedSeedEntry& e : entries)
        seed.insert(seed.end(), e.packed.begin(), e.packed.end());
    return seed;
}

// The forms target's block of channel records (fuzz_forms.cpp): the same
// record for all four channels, the channel delta and the mode byte.
struct HandRecord {
    std::int16_t weights[5];
    std::int16_t deltas[4];
    std::int16_t lastDelta;
    std::uint16_t errorSumHalf;
    std::int16_t byteCount;
    std::int16_t lastByte;
};

Bytes recordBlock(const HandRecord& r, std::int16_t channelDelta, std::uint8_t mode)
{
    Bytes block;
    const auto put = [&block](std::int32_t v) {
        block.push_back(static_cast<std::uint8_t>(v));
        block.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (int channel = 0; channel < 4; ++channel) {
        for (std::int16_t w : r.weights)
            put(w);
        for (std::int16_t d : r.deltas)
            put(d);
        put(r.lastDelta);
        for (int k = 0; k < 11; ++k)
            put(k == 3 ? r.errorSumHalf : k);
        put(r.byteCount);
        put(r.lastByte);
    }
    put(channelDelta);
    block.push_back(mode);
    return block;
}

// Seeds of the forms target alone: multimedia records set by hand before a
// solid entry (outside what the vector rounds take, so that the byte-wise
// step on the records runs), and a table set read at an entry's end from
// past the input buffer's refill mark.
void saveFormsSeeds()
{
    constexpr std::uint8_t kContinues = 0x01;
    constexpr std::uint8_t kRecordsBefore = 0x04;
    constexpr std::uint8_t kStreamed = 0x08;
    testsupport::Rar20Writer w;
    w.audioTables(4, testsupport::Lengths(4 * testsupport::kAudioSymbols, 9));
    w.audioBytes(waveData(600, 4));
    const Bytes first = w.finishEntry();
    w.audioBytes(waveData(1200, 4));
    const Bytes second = w.finishEntry();
    const std::vector<PlannedSeedEntry> run = {{0, 600, first},
                                               {kContinues | kRecordsBefore, 1200, second}};
    // Deltas past a byte's range: every form refuses the records.
    save("forms", "records-deltas-out-of-range.bin",
         plannedRun(
             run, recordBlock({{9, 0, 0, 0, -20}, {-200, 1000, -30000, 20000}, 300, 0xFFF0, 29, 77},
                              -129, 0)));
    // Deltas in range, weights past what the vector lanes hold.
    save("forms", "records-weights-past-lanes.bin",
         plannedRun(run,
                    recordBlock({{9, 20000, 0, -9000, 30000}, {3, -7, 11, 600}, 5, 0x8000, 5, 300},
                                2, 0)));
    // Deltas in range, the fifth weights scaled past what the lanes hold.
    save("forms", "records-fifth-weight-past-lanes.bin",
         plannedRun(
             run, recordBlock({{1, 2, 3, 4, 30000}, {3, -7, 11, 600}, 5, 7, 5, 100}, 6400, 0x40)));
    // Within what the lanes take, at their edges; the channel count set to
    // 3 with the current channel 2.
    save("forms", "records-lane-edges.bin",
         plannedRun(
             run,
             recordBlock(
                 {{16, -17, 8192, -8192, 1 << 14}, {127, -128, 255, -255}, -128, 0xFFFF, 31, 255},
                 127, 0x80 | 1 | 2 << 1 | 2 << 3)));

    // The first code under records out of range is the new-tables code.
    {
        testsupport::Rar20Writer t;
        t.audioTables(4, testsupport::Lengths(4 * testsupport::kAudioSymbols, 9));
        t.audioBytes(waveData(600, 4));
        const Bytes tablesFirst = t.finishEntry();
        t.audioSymbol(256);
        t.audioTables(2, testsupport::Lengths(2 * testsupport::kAudioSymbols, 8));
        t.audioBytes(waveData(300, 2));
        const Bytes then = t.finishEntry();
        save("forms", "records-then-new-tables.bin",
             plannedRun({{0, 600, tablesFirst}, {kContinues | kRecordsBefore, 300, then}},
                        recordBlock({{0, 0, 0, 0, 0}, {500, 0, 0, 0}, 0, 0, 0, 0}, 0, 0)));
    }
    // The walk streams both entries, to a visitor that drops the pieces.
    save("forms", "streamed.bin",
         plannedRun({{kStreamed, 600, first}, {kContinues | kStreamed, 1200, second}}));

    // One LZ entry whose last symbol, a long match of 51 bits, starts just
    // before the refill mark of the input buffer (byte 8162) and ends past
    // the table header's (8167): the table set read at the entry's end
    // refills first.
    {
        testsupport::Rar20Writer lz;
        testsupport::Lengths lengths(testsupport::kLzTableSize, 0);
        lengths['a'] = 1;
        lengths[269] = 15;                             // new tables
        lengths[270 + 27] = 15;                        // length slot 27: 5 extra bits
        lengths[testsupport::kMainSymbols + 47] = 15;  // distance slot 47: 16 extra bits
        lengths[testsupport::kMainSymbols + 48] = 1;   // the recent-length table, unused
        lz.lzTables(lengths);
        constexpr std::size_t kMatchStart = 8162 * 8 + 4;
        const std::size_t literals = kMatchStart - lz.bitCount();
        lz.literals(Bytes(literals, 'a'));
        lz.longMatch(27, 31, 47, 0xFFFF);
        lz.newTables();
        lz.lzTables(lengths);
        lz.literals(Bytes(40, 'a'));
        const Bytes packed = lz.finishEntry();
        // Length slot 27 with all 5 extra bits, plus 2 for the distance.
        const std::uint32_t matchLength = 224 + 3 + 31 + 2;
        save("forms", "tables-at-end-past-refill-mark.bin",
             plannedRun({{0, static_cast<std::uint32_t>(literals) + matchLength, packed}}));
    }
}

Bytes roundTripSeed(std::uint8_t options, std::uint8_t countAndPassword,
                    const std::vector<Bytes>& files)
{
    Bytes seed = {options, countAndPassword};
    if (options & 0x10) {
        const std::size_t length = countAndPassword >> 3;
        for (std::size_t i = 0; i < length; ++i)
            seed.push_back(static_cast<std::uint8_t>(kPassword[i % 7]));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i + 1 < files.size()) {
            seed.push_back(static_cast<std::uint8_t>(files[i].size()));
            seed.push_back(static_cast<std::uint8_t>(files[i].size() >> 8));
        }
        seed.insert(seed.end(), files[i].begin(), files[i].end());
    }
    return seed;
}

Bytes concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    outDir = argv[1];
    using testsupport::ArchiveBuilder;

    // Archives from kelpack's writer.
    const std::vector<ArchiveInput> files = productFiles();
    struct Variant {
        const char* name;
        int method;
        bool solid;
        bool encrypted;
        bool tablesAtEntryEnd;
    };
    const Variant variants[] = {
        {"writer-m5-solid", 5, true, false, true},
        {"writer-m5-solid-tables-first", 5, true, false, false},
        {"writer-m3-solid", 3, true, false, true},
        {"writer-m1-solid", 1, true, false, true},
        {"writer-m5-nonsolid", 5, false, false, true},
        {"writer-m0", 0, true, false, true},
        {"writer-m5-solid-enc", 5, true, true, true},
        {"writer-m5-nonsolid-enc", 5, false, true, true},
        {"writer-m0-enc", 0, false, true, true},
    };
    for (const Variant& v : variants) {
        const Bytes archive = written(files, v.method, v.solid, v.encrypted, v.tablesAtEntryEnd);
        saveArchive(v.name, archive);
        if (!v.encrypted)
            saveUnpackRun(v.name, entriesOf(archive));
    }
    saveUnpackRun("writer-m5-solid-first-unwanted", entriesOf(written(files, 5, true, false)),
                  true);
    // Long entries: packed data longer than the decoder's input buffer (it is
    // refilled in the middle of the entry), and an entry that unpacks to more
    // than the window holds (the window is flushed before it is full).
    {
        std::vector<ArchiveInput> large(3);
        large[0].name = "noise.bin";
        large[0].data = noiseData(9000, 11);
        large[1].name = "zeros.bin";
        large[1].data = Bytes(1060000, 0);
        large[2].name = "after.txt";
        large[2].data = textData(200, 4);
        for (ArchiveInput& e : large)
            e.dosTime = 0x30CF6000u;
        const Bytes archive = written(large, 5, true, false);
        saveArchive("writer-m5-solid-long-entries", archive);
        saveUnpackRun("writer-m5-solid-long-entries", entriesOf(archive));
    }

    // The test tools' solid sample archive (LZ, stored, multimedia, tables
    // read at an entry's end).
    const Bytes sample = testsupport::sampleArchive();
    saveArchive("sample", sample);
    saveUnpackRun("sample", entriesOf(sample));

    // Hand-built archives with the block kinds and header shapes the reader
    // must take in its stride.
    {
        ArchiveBuilder b;
        b.setMarker(ArchiveBuilder::Marker::UniquE);
        b.storedFile("a.txt", "stored entry");
        b.dataBlock(0x75, testsupport::bytesOf("skipped block data"));
        b.storedFile("Dir\\b.txt", "after a skipped block", 0);
        b.endOfArchive();
        b.storedFile("c.txt", "after the end block");
        saveArchive("builder-blocks", b.bytes());
    }
    {
        ArchiveBuilder b;
        b.setMainHeaderSize(20);
        b.storedFile(std::string(300, 'n'), "a long name");
        b.storedFile("next.txt", "found after the long name");
        saveArchive("builder-long-name", b.bytes());
    }
    {
        ArchiveBuilder b;
        b.setSolid(true);
        testsupport::FileHeaderFields f;
        f.name = "version29.bin";
        f.unpVer = 29;
        f.method = testsupport::kMethodPacked;
        f.packSize = 4;
        f.unpSize = 4;
        b.file(f, testsupport::Bytes{1, 2, 3, 4});
        b.storedFile("after.txt", "behind an entry of an unknown version");
        saveArchive("builder-version", b.bytes());
    }

    // A hand-written multimedia run of four channels, then LZ, then two
    // channels again, in one solid stream of three entries.
    {
        testsupport::Rar20Writer w;
        const Bytes wave4 = waveData(800, 4);
        w.audioTables(4, testsupport::Lengths(4 * testsupport::kAudioSymbols, 9));
        w.audioBytes(wave4);
        const Bytes first = w.finishEntry();
        testsupport::Lengths lz =
            testsupport::uniformLengths(testsupport::kMainSymbols, {'a', 'b', 269, 275});
        lz.resize(testsupport::kLzTableSize, 0);
        lz[testsupport::kMainSymbols] = 1;  // distance slot 0
        lz[testsupport::kMainSymbols + 1] = 1;
        w.audioSymbol(256);
        w.lzTables(lz);
        w.literals(testsupport::bytesOf("abab"));
        w.longMatch(5, 0, 1, 0);  // 8 bytes at distance 2
        const Bytes second = w.finishEntry();
        w.newTables();
        w.audioTables(2, testsupport::Lengths(2 * testsupport::kAudioSymbols, 9), true);
        w.audioBytes(waveData(300, 2));
        const Bytes third = w.finishEntry();
        Bytes seed = {2};
        const std::uint32_t sizes[3] = {800, 4 + 8, 300};
        const Bytes* parts[3] = {&first, &second, &third};
        for (int i = 0; i < 3; ++i) {
            seed.push_back(i == 0 ? 0 : 1);
            seed.push_back(static_cast<std::uint8_t>(sizes[i]));
            seed.push_back(static_cast<std::uint8_t>(sizes[i] >> 8));
            seed.push_back(0);
            seed.push_back(static_cast<std::uint8_t>(parts[i]->size()));
            seed.push_back(static_cast<std::uint8_t>(parts[i]->size() >> 8));
        }
        for (const Bytes* p : parts)
            seed.insert(seed.end(), p->begin(), p->end());
        save("unpack", "bitwriter-audio-lz-audio.bin", seed);
        save("forms", "bitwriter-audio-lz-audio.bin", seed);
    }
    saveFormsSeeds();

    // The archiver's round trip: option bytes, then files.
    const Bytes text = textData(1200, 7);
    const Bytes wave = waveData(1600, 2);
    const Bytes noise = noiseData(400, 9);
    save("roundtrip", "m5-solid-3.bin", roundTripSeed(0x0D, 0x02, {text, wave, noise}));
    save("roundtrip", "m5-solid-enc-dir.bin", roundTripSeed(0x5D, (7 << 3) | 0x01, {text, wave}));
    save("roundtrip", "m5-nonsolid-empty.bin", roundTripSeed(0x85, 0x02, {text, noise, wave}));
    save("roundtrip", "m3-solid-tables-first.bin",
         roundTripSeed(0x2B, 0x03, {text, text, wave, noise}));
    save("roundtrip", "m1-solid.bin", roundTripSeed(0x09, 0x01, {wave, text}));
    save("roundtrip", "m0-enc.bin", roundTripSeed(0x10, (5 << 3) | 0x01, {noise, text}));
    save("roundtrip", "m4-wave4.bin", roundTripSeed(0x0C, 0x00, {waveData(3000, 4)}));
    save("roundtrip", "m5-zeros.bin",
         roundTripSeed(0x0D, 0x01, {Bytes(2000, 0), concat({text, text})}));

    // The cipher: password length, password, data.
    save("cipher", "empty-password.bin", concat({Bytes{0}, text}));
    save("cipher", "kelmira.bin", concat({Bytes{7}, testsupport::bytesOf(kPassword), noise}));
    save("cipher", "odd-17.bin",
         concat({Bytes{17}, testsupport::bytesOf("seventeen letters"), textData(37, 3)}));
    save("cipher", "long-254.bin", concat({Bytes{254}, textData(254, 5), noiseData(100, 4)}));

    return failed ? 1 : 0;
}

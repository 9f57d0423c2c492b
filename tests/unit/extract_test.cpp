// Extraction by name: name matching, the version check, stored and packed
// entries in solid and non-solid archives, the CRC and size check, and
// damaged archives. Every archive here also goes through the walk check of
// ArchiveFixture.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/extract.h"
#include "archive/reader_state.h"
#include "support/archive_builder.h"
#include "support/archive_fixture.h"
#include "support/bit_writer.h"
#include "support/sample_archive.h"

using namespace testsupport;

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// LZ tables giving every byte value a code, plus 269 and the long-match
// codes; a writer for a run of entries.
Lengths literalTables()
{
    std::vector<unsigned> main;
    for (unsigned s = 0; s <= 297; ++s)
        main.push_back(s);
    Lengths lengths = uniformLengths(kMainSymbols, main);
    const Lengths d =
        uniformLengths(kDistanceSymbols, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
    lengths.insert(lengths.end(), d.begin(), d.end());
    lengths.resize(kLzTableSize, 0);
    return lengths;
}

// A packed entry of literals; the first entry of a run (non-solid) starts
// with a table set.
Bytes packLiterals(Rar20Writer& w, const Bytes& data, bool first)
{
    if (first)
        w.lzTables(literalTables());
    w.literals(data);
    return w.finishEntry();
}

class ExtractTest : public ArchiveFixture {};

TEST(CompareEntryNames, SeparatorsAndAsciiCaseDoNotCount)
{
    const struct {
        const char* wanted;
        const char* stored;
        int expected;
    } cases[] = {
        {"filters/MLCOM.AX", "Filters\\mlcom.ax", 0},
        {"FILTERS_mlcom.ax", "Filters\\mlcom.ax", 0},
        {"a\\b/c_d", "A_B_C/D", 0},
        {"", "", 0},
        {"a", "b", -1},
        {"b", "a", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"[", "a", 1},  // 'a' compares as 'A' (0x41), below '[' (0x5B)
        {"`", "A", 1},
        {"\xE9", "\xC9", 1},  // no locale: bytes from 0x80 up keep their case
        {"\x80", "z", 1},     // compared unsigned
        {"z", "\xFF", -1},
        {"a\\", "a_", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareEntryNames(c.wanted, c.stored), c.expected)
            << c.wanted << " / " << c.stored;
}

TEST_F(ExtractTest, NamesAreFoundRegardlessOfCaseAndSeparator)
{
    ArchiveBuilder b;
    b.directory("Filters").storedFile("Filters\\mlcom.ax", "filter").storedFile("other", "o");
    load(b.bytes());
    for (const char* name : {"Filters\\mlcom.ax", "filters/MLCOM.AX", "FILTERS_mlcom.ax"}) {
        const Extracted e = extract(name);
        EXPECT_TRUE(e.ok) << name;
        EXPECT_EQ(e.data, text("filter")) << name;
    }
    for (const char* name : {"Filters\\mlcom.axe", "mlcom.ax", "Filters\\mlcom.a", ""}) {
        const Extracted e = extract(name);
        EXPECT_FALSE(e.ok) << name;
        EXPECT_TRUE(e.bufferNull) << name;
        EXPECT_EQ(e.size, 0u) << name;
    }
}

TEST_F(ExtractTest, StoredEntriesComeBackByteForByte)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(255 - i);
    ArchiveBuilder b;
    b.storedFile("bytes.bin", all).storedFile("empty", Bytes{}).storedFile("text", "hello\r\n");
    load(b.bytes());
    const Extracted e = extract("bytes.bin");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.size, 256u);
    EXPECT_EQ(e.data, all);
    const Extracted empty = extract("empty");
    EXPECT_TRUE(empty.ok);
    EXPECT_FALSE(empty.bufferNull);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(extract("TEXT").data, text("hello\r\n"));
}

TEST_F(ExtractTest, TheCrcAndTheSizeMustBothMatch)
{
    // Each entry holds "abcd" or a part of it; the stored CRC is given.
    const struct {
        const char* what;
        std::uint32_t packSize;
        std::uint32_t unpSize;
        Bytes crcOf;
        bool ok;
    } cases[] = {
        {"CRC of the data", 4, 4, text("abcd"), true},
        {"one bit off", 4, 4, text("abce"), false},
        {"empty with CRC 0", 0, 0, {}, true},
        {"empty with another CRC", 0, 0, text("x"), false},
        // The zero-filled buffer would match its CRC; the short count fails.
        {"short copy, CRC of the zero-padded buffer", 2, 4, Bytes{'a', 'b', 0, 0}, false},
        {"packed size larger than the entry", 4, 2, text("ab"), true},
    };
    const Bytes abcd = text("abcd");
    for (const auto& c : cases) {
        FileHeaderFields f;
        f.name = "x";
        f.packSize = c.packSize;
        f.unpSize = c.unpSize;
        f.fileCrc = crc32(c.crcOf);
        ArchiveBuilder b;
        b.file(f, Bytes(abcd.begin(), abcd.begin() + c.packSize)).storedFile("y", "y");
        load(b.bytes());
        const Extracted e = extract("x");
        EXPECT_EQ(e.ok, c.ok) << c.what;
        EXPECT_EQ(e.bufferNull, !c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(e.size, 0u) << c.what;
        }
        EXPECT_EQ(extract("y").data, text("y")) << c.what;  // the next header is still found
    }
}

TEST_F(ExtractTest, AnOverlongDecodeFailsEvenWhenTheZeroBufferMatches)
{
    // Four zero bytes are expected; the stream makes five, so the final
    // flush is dropped and the zero-filled buffer's CRC matches.
    Rar20Writer w;
    w.lzTables(literalTables());
    w.literal(0);
    w.longMatch(1, 0, 0, 0);
    FileHeaderFields f;
    f.name = "z";
    f.method = kMethodPacked;
    const Bytes packed = w.finishEntry();
    f.packSize = static_cast<std::uint32_t>(packed.size());
    f.unpSize = 4;
    f.fileCrc = crc32(Bytes(4, 0));
    ArchiveBuilder b;
    b.file(f, packed);
    load(b.bytes());
    EXPECT_FALSE(extract("z").ok);
}

TEST_F(ExtractTest, TheFirstEntryOfANameWins)
{
    ArchiveBuilder b;
    b.storedFile("dup", "first").storedFile("DUP", "second");
    load(b.bytes());
    EXPECT_EQ(extract("dup").data, text("first"));
}

TEST_F(ExtractTest, VersionCheck)
{
    // Entries a, b, c (stored); one of them carries an odd version. In a
    // solid archive every entry up to the wanted one is checked, in a
    // non-solid one only the wanted entry.
    const struct {
        bool solid;
        int odd;  // index of the entry with `version`
        std::uint8_t version;
        const char* wanted;
        bool ok;
    } cases[] = {
        {true, 0, 29, "b", false},  {false, 0, 29, "b", true},  {true, 1, 29, "b", false},
        {false, 1, 29, "b", false}, {true, 2, 29, "b", true},   {true, 0, 12, "b", false},
        {true, 0, 13, "b", true},   {true, 0, 20, "b", true},   {true, 0, 21, "b", false},
        {true, 1, 13, "b", true},   {false, 1, 21, "b", false}, {true, 0, 0, "a", false},
    };
    for (const auto& c : cases) {
        ArchiveBuilder b;
        b.setSolid(c.solid);
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            FileHeaderFields f;
            f.name = names[i];
            f.packSize = f.unpSize = 1;
            f.fileCrc = crc32(text(names[i]));
            f.unpVer = i == c.odd ? c.version : 20;
            b.file(f, text(names[i]));
        }
        load(b.bytes());
        const Extracted e = extract(c.wanted);
        EXPECT_EQ(e.ok, c.ok) << (c.solid ? "solid" : "non-solid") << ", entry " << c.odd
                              << " version " << int(c.version);
    }
}

TEST_F(ExtractTest, SolidEntriesBuildOnTheOnesBefore)
{
    // readme (first, resets), a stored entry, then a packed entry made of
    // matches into readme; and after it an entry of version 29.
    const Bytes readme = text("satellite television, satellite channels");
    const Bytes later = text("satellite channels, television");
    // "satellite channels" is at offset 22 of readme and "television" at
    // offset 10; the second entry starts at window position 40.
    Rar20Writer v;
    const Bytes q1 = packLiterals(v, readme, true);
    v.match(18, 40 - 22);
    v.literals(text(", "));
    v.match(10, 60 - 10);
    const Bytes q2 = v.finishEntry();

    FileHeaderFields bad;
    bad.name = "newer";
    bad.unpVer = 29;
    ArchiveBuilder b;
    b.setSolid(true)
        .directory("Docs")
        .packedFile("Docs\\readme.txt", q1, readme)
        .storedFile("Docs\\stored.txt", "stored", flags::kSolid)
        .packedFile("Docs\\later.txt", q2, later, flags::kSolid)
        .file(bad)
        .storedFile("last", "L", flags::kSolid);
    load(b.bytes());
    EXPECT_EQ(extract("docs/readme.txt").data, readme);
    EXPECT_EQ(extract("docs/stored.txt").data, text("stored"));
    EXPECT_EQ(extract("docs/later.txt").data, later);
    EXPECT_FALSE(extract("last").ok);  // the version-29 entry lies before it
}

TEST_F(ExtractTest, InANonSolidArchiveOnlyTheWantedEntryIsDecoded)
{
    // The second entry carries the solid flag although the archive is not
    // solid: extraction decodes it from a fresh decoder, with empty tables,
    // so its bits come out as zero bytes, whatever entry came before.
    Rar20Writer w;
    w.lzTables(uniformLengths(kLzTableSize, {'a', 'b'}));
    w.literals(text("ab"));
    const Bytes first = w.finishEntry();
    FileHeaderFields f;
    f.name = "second";
    f.flags = 0x8000 | 0x0010;
    f.method = kMethodPacked;
    f.packSize = 4;
    f.unpSize = 3;
    f.fileCrc = crc32(Bytes(3, 0));
    ArchiveBuilder b;
    b.packedFile("first", first, text("ab")).file(f, Bytes(4, 0xFF));
    load(b.bytes());
    EXPECT_EQ(extract("first").data, text("ab"));
    EXPECT_EQ(extract("second").data, Bytes(3, 0));
}

TEST_F(ExtractTest, APasswordForAnUnencryptedEntryChangesNothingAndIsWipedAfterwards)
{
    ArchiveBuilder b;
    Rar20Writer w;
    const Bytes data = text("plain text");
    b.setSolid(true)
        .packedFile("p", packLiterals(w, data, true), data)
        .storedFile("s", "stored", flags::kSolid);
    load(b.bytes());
    for (const char* name : {"p", "s"}) {
        const Extracted e = extract(name, "secret");
        EXPECT_TRUE(e.ok) << name;
        for (char c : readerState.password)
            ASSERT_EQ(c, 0);
    }
    EXPECT_EQ(extract("p", "secret").data, data);
    EXPECT_FALSE(extract("missing", "secret").ok);
    for (char c : readerState.password)
        ASSERT_EQ(c, 0);
}

TEST_F(ExtractTest, TheSampleArchiveExtractsEntryByEntry)
{
    const Bytes archive = sampleArchive();
    load(archive);
    for (const SampleEntry& entry : sampleEntries()) {
        const Extracted e = extract(entry.name);
        EXPECT_TRUE(e.ok) << entry.name;
        EXPECT_EQ(e.data, entry.data) << entry.name;
    }
}

TEST_F(ExtractTest, ACutArchiveFailsAndNeverHangs)
{
    // Every prefix of the sample archive: entries whose data is cut fail,
    // entries before the cut still come out.
    const Bytes archive = sampleArchive();
    const std::vector<SampleEntry> entries = sampleEntries();
    for (std::size_t size = 0; size < archive.size(); size += 7) {
        load(Bytes(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(size)));
        for (const SampleEntry& entry : entries) {
            const Extracted e = extract(entry.name);
            if (e.ok) {
                EXPECT_EQ(e.data, entry.data) << entry.name << " in " << size << " bytes";
            }
        }
    }
    load(Bytes(archive.begin(), archive.end() - 1));
    EXPECT_FALSE(extract(entries.back().name).ok);
}

TEST_F(ExtractTest, DamagedPackedDataFailsAndNeverHangs)
{
    const Bytes archive = sampleArchive();
    std::uint32_t seed = 11;
    for (int round = 0; round < 60; ++round) {
        Bytes damaged = archive;
        for (int k = 0; k < 1 + round % 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Past the directories' headers, in headers or packed data.
            const std::size_t at = 100 + (seed >> 8) % (damaged.size() - 100);
            damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ (1u << (seed >> 28) % 8));
        }
        load(damaged);
        for (const SampleEntry& entry : sampleEntries())
            extract(entry.name);  // each one returns; the fixture holds the walk to it
    }
}

}  // namespace

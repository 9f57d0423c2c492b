// Marker and main header, the walk along the block chain and its limits,
// names, and the listing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/header_walk.h"
#include "archive/listing.h"
#include "archive/solid_walk.h"
#include "support/archive_builder.h"
#include "support/archive_fixture.h"

using namespace testsupport;

namespace {

// Builds small archives in memory and compares what the reader reports with the entries put in.
// Most tests go through ListingTest::list, which loads an archive, lets listArchive build a linked
// list and turns it into a Listed of copies that outlives that list. The HeaderWalk tests work one
// level lower: one sets readerState.source itself and calls readMarker, skipToFirstBlock and
// findNextHeader in that order, the other runs walkArchive with a visitor. Both then read the
// results the walk leaves in the shared readerState.
struct Listed {
    int count = -1;
    std::vector<std::string> names;
    // After list() returns, the next pointers in these copies are as stale as the name pointers;
    // read names by index instead.
    std::vector<ArchiveEntry> entries;  // copies, name pointers not kept
    // Tells a rejected archive from an accepted one without entries, since the count is 0 for
    // both.
    bool headTouched = false;
};

class ListingTest : public ArchiveFixture {
protected:
    Listed list(const Bytes& archive)
    {
        ArchiveSource& source = load(archive);
        ArchiveEntry sentinel{};
        // Starting at a local object makes any write to head visible, even a write of null.
        ArchiveEntry* head = &sentinel;
        Listed result;
        result.count = listArchive(source, &head);
        result.headTouched = head != &sentinel;
        // An untouched head still points at the sentinel on the stack, which must not reach
        // freeArchiveList.
        if (result.headTouched) {
            for (ArchiveEntry* e = head; e != nullptr; e = e->next) {
                // The string copy has to be made here, before the list is freed.
                result.names.push_back(e->name);
                result.entries.push_back(*e);
            }
            freeArchiveList(head);
        }
        return result;
    }
    static std::vector<std::string> names(std::initializer_list<const char*> list)
    {
        return std::vector<std::string>(list.begin(), list.end());
    }
};

// Puts the given marker before the first mainBytes bytes of a main header taken from an empty
// builder, whose own marker fills bytes 0 to 6. With 13 the main header is whole; a smaller number
// cuts it short.
Bytes markerAndMain(const Bytes& marker, std::size_t mainBytes)
{
    ArchiveBuilder b;
    Bytes full = b.bytes();
    Bytes out = marker;
    out.insert(out.end(), full.begin() + 7,
               full.begin() + 7 + static_cast<std::ptrdiff_t>(mainBytes));
    return out;
}

TEST_F(ListingTest, MarkerAndMainHeaderAreChecked)
{
    const Bytes rar = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    const Bytes uniquE = {'U', 'n', 'i', 'q', 'u', 'E', '!'};
    const struct {
        const char* what;
        Bytes archive;
        bool accepted;
    } cases[] = {
        {"Rar! marker and main header", markerAndMain(rar, 13), true},
        {"UniquE! marker and main header", markerAndMain(uniquE, 13), true},
        {"R and E and five other bytes",
         markerAndMain({'R', 'E', 0x7E, 0x5E, 0x1A, 0x07, 0x00}, 13), false},
        {"last marker byte differs", markerAndMain({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01}, 13),
         false},
        {"marker only", rar, false},
        {"marker and one byte", markerAndMain(rar, 1), false},
        {"main header one byte short", markerAndMain(rar, 12), false},
        {"empty", {}, false},
        {"six bytes", Bytes(rar.begin(), rar.begin() + 6), false},
    };
    for (const auto& c : cases) {
        const Listed listed = list(c.archive);
        EXPECT_EQ(listed.count, 0) << c.what;
        // An accepted archive without blocks sets the head to null; a
        // rejected one leaves it alone.
        EXPECT_EQ(listed.headTouched, c.accepted) << c.what;
        EXPECT_TRUE(listed.names.empty()) << c.what;
    }
}

// The source is made by hand instead of through load(), so the data pointer is certain to be null.
TEST_F(ListingTest, AnEmptySourceListsNothing)
{
    ArchiveSource source{nullptr, 0, 0};
    ArchiveEntry sentinel{};
    ArchiveEntry* head = &sentinel;
    EXPECT_EQ(listArchive(source, &head), 0);
    EXPECT_EQ(head, &sentinel);
}

TEST_F(ListingTest, EveryFieldIsCopied)
{
    FileHeaderFields f;
    f.name = "Modules\\boot\\24\\card.Device";
    f.flags = 0x8090;
    f.packSize = 3;
    // Four different bytes, so a swapped or dropped byte would show in the copy.
    f.unpSize = 0x01020304;
    f.hostOs = 3;
    // An arbitrary value, not computed from the data bytes 1, 2, 3: listing reports the stored CRC
    // as it is.
    f.fileCrc = 0xA1B2C3D4;
    f.fileTime = dosTime(2004, 6, 15, 12, 30, 10);
    f.unpVer = 15;
    f.method = 0x33;
    f.attributes = 0x00000821;
    ArchiveBuilder b;
    b.setMarker(ArchiveBuilder::Marker::UniquE).directory("Modules").file(f, {1, 2, 3});
    const Listed listed = list(b.bytes());
    ASSERT_EQ(listed.count, 2);
    EXPECT_EQ(listed.names, names({"Modules", "Modules\\boot\\24\\card.Device"}));
    const ArchiveEntry& d = listed.entries[0];
    EXPECT_EQ(d.attributes, 0x10u);
    EXPECT_EQ(d.unpSize, 0u);
    EXPECT_EQ(d.packSize, 0u);
    const ArchiveEntry& e = listed.entries[1];
    EXPECT_EQ(e.nameSize, f.name.size());
    EXPECT_EQ(e.packSize, 3u);
    EXPECT_EQ(e.unpSize, 0x01020304u);
    EXPECT_EQ(e.hostOs, 3);
    EXPECT_EQ(e.fileCrc, 0xA1B2C3D4u);
    EXPECT_EQ(e.fileTime, f.fileTime);
    EXPECT_EQ(e.unpVer, 15);
    EXPECT_EQ(e.method, 0x33);
    EXPECT_EQ(e.attributes, 0x821u);
}

TEST_F(ListingTest, TheChainAndItsLimits)
{
    // Starts a chain with the entry "one" and returns the same builder, so each case can append
    // the block it is about. With the default 13-byte main header, "one" starts at 20 and takes 35
    // header bytes and 1 data byte, so the next block starts at 56.
    const auto files = [](ArchiveBuilder& b) -> ArchiveBuilder& {
        return b.storedFile("one", "1");
    };
    struct Case {
        const char* what;
        ArchiveBuilder archive;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    {
        Case c{"main header size 20 puts the first block at 27", {}, names({"one", "two"})};
        c.archive.setMainHeaderSize(20);
        files(c.archive).storedFile("two", "2");
        // Checks the builder, not the reader: the type byte follows the two CRC bytes of a header,
        // so 0x74 here proves that the first block really starts at 7 + 20 = 27.
        EXPECT_EQ(c.archive.bytes()[27 + 2], 0x74);
        cases.push_back(c);
    }
    {
        Case c{"a 0x75 block with 100 data bytes is skipped", {}, names({"one", "two"})};
        // The data is filled with the file header type, so a walk that stepped into it instead of
        // over it could take it for a file header.
        files(c.archive).dataBlock(0x75, Bytes(100, 0x74)).storedFile("two", "2");
        cases.push_back(c);
    }
    {
        Case c{"blocks of other types without data are skipped", {}, names({"one", "two"})};
        files(c.archive).block(0x7A, 0, Bytes(20, 0x74)).block(0x73, 0, {}).storedFile("two", "2");
        cases.push_back(c);
    }
    {
        Case c{"a 0x77 block ends the walk", {}, names({"one"})};
        files(c.archive).endOfArchive().storedFile("two", "2");
        cases.push_back(c);
    }
    {
        Case c{"a header size of 5 ends the walk", {}, names({"one"})};
        // The block really occupies 32 bytes, but its size field says 5, less than the 7 bytes
        // every block header begins with.
        files(c.archive).block(0x75, 0, Bytes(25, 0), {}, 5).storedFile("two", "2");
        cases.push_back(c);
    }
    {
        Case c{"a header size of 7 moves on", {}, names({"one", "two"})};
        files(c.archive).block(0x75, 0, {}, {}, 7).storedFile("two", "2");
        cases.push_back(c);
    }
    {
        Case c{"a data size that wraps the position ends the walk", {}, names({"one"})};
        // The four bytes are the data size 0xFFFFFFF0, low byte first. The block starts at 56 and
        // its header is 11 bytes long, so in 32 bits the next position is 67 - 16 = 51, before the
        // block itself; following it would send the walk backwards.
        files(c.archive).block(0x75, 0x8000, {0xF0, 0xFF, 0xFF, 0xFF}).storedFile("two", "2");
        cases.push_back(c);
    }
    {
        Case c{"a data size past 0x7FFFFFFF ends the walk", {}, names({"one"})};
        // Here the sum does not wrap: 67 + 0x80000000 is 0x80000043, which still fits 32 unsigned
        // bits but lies above the limit.
        files(c.archive).block(0x75, 0x8000, {0x00, 0x00, 0x00, 0x80}).storedFile("two", "2");
        cases.push_back(c);
    }
    {
        Case c{"a file header whose next position wraps is not listed", {}, names({"one"})};
        FileHeaderFields f;
        f.name = "two";
        f.packSize = 0xFFFFFFD0;  // 35 + this lands 13 bytes before the header
        files(c.archive).file(f);
        cases.push_back(c);
    }
    {
        Case c{"fewer than 32 bytes left ends the walk normally", {}, names({"one"})};
        // One byte fewer than the fixed part of a file header. The count stays 1, so a short tail
        // does not discard the entries already found.
        files(c.archive).raw(Bytes(31, 0x74));
        cases.push_back(c);
    }
    {
        Case c{
            "a file header ending exactly at the archive end is listed", {}, names({"one", "two"})};
        // With no data, the 35-byte header of "two" is the last thing in the archive, which shows
        // that the end limit is inclusive.
        files(c.archive).storedFile("two", "");
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const Listed listed = list(c.archive.bytes());
        EXPECT_EQ(listed.count, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(listed.names, c.expected) << c.what;
    }
}

TEST_F(ListingTest, NamesAreCutTo259Bytes)
{
    const std::string longName(300, 'n');
    ArchiveBuilder b;
    // "after" can be found only if the walk moves on by the header's full size and not by the
    // shortened name.
    b.storedFile(longName, "x").storedFile("after", "y");
    FileHeaderFields exact;
    // Lengths 259, 258 and 260 lie on, under and over the limit.
    exact.name = std::string(259, 'e');
    b.file(exact);
    FileHeaderFields under;
    under.name = std::string(258, 'u');
    b.file(under);
    FileHeaderFields over;
    over.name = std::string(260, 'o');
    b.file(over).storedFile("end", "z");
    const Listed listed = list(b.bytes());
    // Stops the test here on a wrong count, because the indexing below would run past the vectors.
    ASSERT_EQ(listed.count, 6);
    EXPECT_EQ(listed.names[4], over.name.substr(0, 259));
    EXPECT_EQ(listed.entries[4].nameSize, 259);
    EXPECT_EQ(listed.names[5], "end");
    EXPECT_EQ(listed.names[0], longName.substr(0, 259));
    EXPECT_EQ(listed.entries[0].nameSize, 259);
    EXPECT_EQ(listed.names[1], "after");
    EXPECT_EQ(listed.names[2], exact.name);
    EXPECT_EQ(listed.names[3], under.name);
    EXPECT_EQ(listed.entries[3].nameSize, 258);
}

TEST_F(ListingTest, ANameWithAZeroByteIsCopiedUpToIt)
{
    ArchiveBuilder b;
    // The explicit length 5 keeps the bytes after the zero, which a plain literal would lose.
    b.storedFile(std::string("ab\0cd", 5), "x");
    const Listed listed = list(b.bytes());
    ASSERT_EQ(listed.count, 1);
    EXPECT_EQ(listed.names[0], "ab");
    // nameSize keeps the length from the header, so it can be larger than the length of the name
    // string.
    EXPECT_EQ(listed.entries[0].nameSize, 5);
}

TEST_F(ListingTest, AnArchiveEndingInsideANameKeepsTheOldName)
{
    ArchiveBuilder b;
    b.storedFile("first", "1");
    FileHeaderFields f;
    f.name = "sec";  // the header says 10 bytes of name; only 3 follow
    f.nameSizeOverride = 10;
    // 32 fixed bytes plus the 10 claimed name bytes, so the archive ends 7 bytes before the header
    // does.
    f.headSizeOverride = 42;
    b.file(f);
    const Listed listed = list(b.bytes());
    ASSERT_EQ(listed.count, 2);
    // Not even the three bytes present are taken over: the name read for the previous header
    // stays, while nameSize already comes from the new one.
    EXPECT_EQ(listed.names[1], "first");
    EXPECT_EQ(listed.entries[1].nameSize, 10);
}

TEST(HeaderWalk, AStopAtTheEndBlockRestoresTheHeaderAndOffset)
{
    ArchiveBuilder b;
    // The 32 bytes after the end block keep enough data for a full header read there, so the walk
    // stops because of the block type and not because the archive runs out.
    b.storedFile("one", "1").dataBlock(0x75, Bytes(9, 0)).endOfArchive().raw(Bytes(32, 0));
    const Bytes archive = b.bytes();
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    readerState.source = &source;
    ASSERT_EQ(readMarker(), 1);
    // 7 marker bytes and 13 main header bytes.
    EXPECT_EQ(source.offset, 20u);
    skipToFirstBlock();
    // The result is the number of header bytes read, the fixed 32 and the name "one".
    ASSERT_EQ(findNextHeader(0x74, true), 32 + 3);
    EXPECT_EQ(source.offset, 20u + 35u);
    EXPECT_EQ(readerState.headerStart, 20u);
    EXPECT_EQ(readerState.nextHeader, 20u + 35u + 1u);
    // findNextHeader leaves the offset behind the header, at the entry's data; the caller has to
    // move it past the data before searching again.
    source.offset = readerState.nextHeader;
    // The 0x75 block in between has 11 header bytes and 9 data bytes, so the end block starts at
    // 56 + 20 = 76.
    const std::uint32_t endBlock = readerState.nextHeader + 11 + 9;
    EXPECT_EQ(findNextHeader(0x74, true), 32);
    // The call above returned 32 and not 0, so it is foundType that shows the search ended at
    // another block type.
    EXPECT_EQ(readerState.foundType, 0x77);
    EXPECT_EQ(readerState.headerStart, endBlock);
    EXPECT_EQ(source.offset, endBlock);
    EXPECT_EQ(readerState.fileHeader.headType, 0x74);  // the file header "one" is back
    EXPECT_EQ(readerState.fileHeader.unpSize, 1u);
}

// setup.exe's reader takes the chain as it comes; a strict walk (kelpack's)
// stops at the first header whose CRC does not match, and at an archive
// cut inside a header.
TEST(HeaderWalk, OnlyAStrictWalkHoldsHeadersToTheirCrcAndTheArchiveEnd)
{
    // Records the name of each entry offered and skips it, so the test compares how far the walk
    // gets, not what the data unpacks to.
    class Names : public EntryVisitor {
    public:
        EntryChoice choose(const WalkedEntry& entry) override
        {
            names.emplace_back(entry.name);
            return EntryChoice::Skip;
        }
        bool deliver(const WalkedEntry&, EntryStatus, const std::uint8_t*, std::uint32_t) override
        {
            return true;
        }
        std::vector<std::string> names;
    };
    ArchiveBuilder b;
    b.storedFile("one", "1");
    // The size so far is the offset at which the header of "two" will start.
    const std::size_t second = b.size();
    b.storedFile("two", "2").storedFile("six", "6");
    Bytes flipped = b.bytes();
    // The name follows the 32 fixed bytes, and 't' (0x74) becomes 'u' (0x75). Sizes and type stay
    // intact, so nothing but the header CRC gives the change away.
    flipped[second + 32] ^= 0x01;  // "two" reads "uwo"
    Bytes cut = b.bytes();
    // The last entry takes 36 bytes, 35 of header and 1 of data, so 16 bytes of its header remain.
    cut.resize(cut.size() - 20);  // inside the third header

    const struct {
        const char* what;
        Bytes archive;
        std::vector<std::string> lenient;
        std::vector<std::string> strict;
        ChainFault fault;
    } cases[] = {
        {"flipped name byte", flipped, {"one", "uwo", "six"}, {"one"}, ChainFault::HeaderCrc},
        {"cut inside the third header",
         cut,
         {"one", "two"},
         {"one", "two"},
         ChainFault::HeaderCutShort},
        {"intact", b.bytes(), {"one", "two", "six"}, {"one", "two", "six"}, ChainFault::None},
    };
    for (const auto& c : cases) {
        // One source serves all three passes below without its offset being reset in between.
        ArchiveSource source{c.archive.data(), static_cast<std::uint32_t>(c.archive.size()), 0};
        ArchiveEntry* head = nullptr;
        EXPECT_EQ(listArchive(source, &head), static_cast<int>(c.lenient.size())) << c.what;
        freeArchiveList(head);
        Names lenient;
        EXPECT_EQ(walkArchive(source, nullptr, lenient), WalkResult::Completed);
        EXPECT_EQ(lenient.names, c.lenient) << c.what;
        Names strict;
        // A strict walk that stops at a bad header still returns Completed; the reason has to be
        // read from readerState.chainFault.
        EXPECT_EQ(walkArchive(source, nullptr, strict, unpackEntry, HeaderChecks::Strict),
                  WalkResult::Completed);
        EXPECT_EQ(strict.names, c.strict) << c.what;
        EXPECT_EQ(readerState.chainFault, c.fault) << c.what;
        // The next case lists leniently through the same readerState, so a strict setting left
        // behind could change its result.
        EXPECT_EQ(readerState.headerChecks, HeaderChecks::Lenient)
            << "the walk's checks end with it";
    }
}

}  // namespace

// The headers-only walk behind the listing: each entry with its flags, and
// how the header chain ended.

#include <gtest/gtest.h>

#include "header_listing.h"
#include "support/archive_builder.h"

namespace {

using kelpack::ChainEnd;
using kelpack::HeaderListing;
using kelpack::readHeaderListing;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

// Builds small archives in memory, damages or cuts some of them at known offsets, and compares the
// listing read back with what the headers said. Each test hands its bytes to one helper, which
// passes the reader a pointer and a length rather than a copy, so the bytes must stay alive during
// the call. Expected damage offsets come from the builder's size just before the bad block is
// added. A walk that meets damage still returns the entries before it, and the tests count those
// as well as the fault.
HeaderListing listingOf(const Bytes& bytes)
{
    ArchiveSource source{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    return readHeaderListing(source);
}

TEST(HeaderListing, KeepsEveryEntryWithItsFlagsInArchiveOrder)
{
    ArchiveBuilder builder;
    // A solid archive does not make its entries solid: a.txt has no kSolid flag of its own and
    // must read as not solid, while b.txt carries the flag and must read as solid.
    builder.setSolid(true)
        .directory("Docs")
        .storedFile("Docs\\a.txt", "alpha")
        .storedFile("Docs\\b.txt", "beta", testsupport::flags::kSolid)
        .storedFile("secret.bin", "x", testsupport::flags::kEncrypted);
    const HeaderListing listing = listingOf(builder.bytes());

    ASSERT_TRUE(listing.accepted);
    EXPECT_TRUE(listing.solidArchive);
    ASSERT_EQ(listing.entries.size(), 4u);
    EXPECT_EQ(listing.entries[0].name, "Docs");
    EXPECT_TRUE(listing.entries[0].isDirectory());
    EXPECT_EQ(listing.entries[1].name, "Docs\\a.txt");
    EXPECT_FALSE(listing.entries[1].isDirectory());
    EXPECT_FALSE(listing.entries[1].isSolid());
    EXPECT_TRUE(listing.entries[2].isSolid());
    EXPECT_EQ(listing.entries[2].header.unpSize, 4u);
    EXPECT_TRUE(listing.entries[3].isEncrypted());
    // The sizes come from the headers, so the encrypted entry counts without a password, and the
    // directory adds nothing: 5 + 4 + 1 = 10.
    EXPECT_EQ(listing.totalUnpacked(), 5u + 4u + 1u);
    EXPECT_EQ(listing.end, ChainEnd::EndOfData);
    for (const auto& entry : listing.entries)
        EXPECT_FALSE(entry.truncated) << entry.name;
}

TEST(HeaderListing, RejectsWhatIsNoArchive)
{
    // The text shares its first letter with the "Rar!" signature, so a match on one byte must not
    // be enough. The empty input below has no byte to compare at all.
    const Bytes notArchive = testsupport::bytesOf("REnot an archive at all, only text");
    EXPECT_FALSE(listingOf(notArchive).accepted);
    EXPECT_FALSE(listingOf(Bytes{}).accepted);
}

TEST(HeaderListing, TellsHowTheChainEnded)
{
    const Bytes filler(40, 0xAB);

    ArchiveBuilder clean;
    clean.storedFile("a", "1").storedFile("b", "2");
    // Bytes after the last block that are no block: the archive was cut
    // inside a header (here, 20 of the next one's 32 fixed bytes).
    ArchiveBuilder cutHeader;
    cutHeader.storedFile("a", "1");
    // Taken before the second file is added, so this is the offset of its header, which is where
    // the walk must report the damage.
    const std::size_t cutHeaderAt = cutHeader.size();
    cutHeader.storedFile("b", "2");
    Bytes cutHeaderBytes = cutHeader.bytes();
    cutHeaderBytes.resize(cutHeaderAt + 20);
    ArchiveBuilder endBlock;
    // The file behind the end block is there to be ignored: the case expects one entry, not two.
    endBlock.storedFile("a", "1").endOfArchive().storedFile("after", "2");
    ArchiveBuilder shortEndBlock;  // a 7-byte block needs no 32 bytes after it
    shortEndBlock.storedFile("a", "1").endOfArchive();
    ArchiveBuilder damaged;
    damaged.storedFile("a", "1");
    const std::size_t damagedAt = damaged.size();
    // The sound file at the end must not be listed: the walk stops at the bad block and does not
    // search the bytes behind it for another header.
    damaged.block(0x75, 0, {}, {}, 5).raw(filler).storedFile("lost", "3");
    ArchiveBuilder flipped;
    flipped.storedFile("a", "1");
    const std::size_t flippedAt = flipped.size();
    flipped.storedFile("renamed", "2").storedFile("c", "3");
    Bytes flippedBytes = flipped.bytes();
    // Turns 'r' (0x72) into 'R' (0x52), a name that is still plausible, so only the header's CRC
    // gives the change away. The intact entry "c" behind it is not listed either.
    flippedBytes[flippedAt + 32] ^= 0x20;  // the name's first byte
    // A sound CRC over a file header of 40 bytes whose name takes one: the
    // fields between would be read as packed data.
    Bytes longHeader(25, 0);
    // The indexes leave out the 7 bytes that open every block, so index 17 is byte 24 of the
    // finished header.
    longHeader[17] = 20;    // unpack version
    longHeader[18] = 0x30;  // stored
    longHeader[19] = 1;     // name size
    longHeader[21] = 0x20;  // attributes
    longHeader.push_back('b');
    longHeader.insert(longHeader.end(), 7, 0);
    ArchiveBuilder wrongSize;
    wrongSize.storedFile("a", "1");
    const std::size_t wrongSizeAt = wrongSize.size();
    // The 25 fields, the name byte and 7 zeros make 33 bytes, and the 7 opening bytes bring the
    // header to 40. Fixed fields and a one-byte name need only 32 + 1 = 33.
    wrongSize.block(0x74, 0x8000, longHeader);

    const struct {
        const char* what;
        Bytes bytes;
        ChainEnd end;
        ChainFault fault;
        std::size_t entries;
        // Compared only in the rows that end as Damaged; the others carry 0.
        std::size_t at;
    } cases[] = {
        {"clean", clean.bytes(), ChainEnd::EndOfData, ChainFault::None, 2, 0},
        {"cut inside a header", cutHeaderBytes, ChainEnd::Damaged, ChainFault::HeaderCutShort, 1,
         cutHeaderAt},
        {"end block", endBlock.bytes(), ChainEnd::EndBlock, ChainFault::None, 1, 0},
        {"end block at the very end", shortEndBlock.bytes(), ChainEnd::EndBlock, ChainFault::None,
         1, 0},
        {"damaged", damaged.bytes(), ChainEnd::Damaged, ChainFault::BadLink, 1, damagedAt},
        {"flipped name byte", flippedBytes, ChainEnd::Damaged, ChainFault::HeaderCrc, 1, flippedAt},
        {"header longer than its name", wrongSize.bytes(), ChainEnd::Damaged,
         ChainFault::HeaderSize, 1, wrongSizeAt},
    };
    for (const auto& c : cases) {
        const HeaderListing listing = listingOf(c.bytes);
        EXPECT_EQ(listing.end, c.end) << c.what;
        EXPECT_EQ(listing.fault, c.fault) << c.what;
        EXPECT_EQ(listing.entries.size(), c.entries) << c.what;
        const std::string message = kelpack::describeChainEnd(listing);
        // Only damage is worth a message: running out of data and meeting an end block are both
        // normal ends and must give an empty text.
        EXPECT_EQ(message.empty(), c.end != ChainEnd::Damaged) << c.what;
        if (c.end == ChainEnd::Damaged) {
            EXPECT_EQ(listing.damagedAt, c.at) << c.what;
            EXPECT_NE(message.find("offset " + std::to_string(c.at)), std::string::npos)
                << c.what << ": " << message;
        }
    }
}

TEST(HeaderListing, HoldsTheMainHeaderToItsCrc)
{
    ArchiveBuilder builder;
    builder.storedFile("a", "1");
    const Bytes intact = builder.bytes();
    // Bytes 0 to 6 are the signature and 7 to 19 the 13-byte main header, so each header byte is
    // flipped in turn, the stored CRC itself included.
    for (std::size_t at = 7; at < 20; ++at) {
        Bytes bytes = intact;
        bytes[at] ^= 0x01;
        const HeaderListing listing = listingOf(bytes);
        EXPECT_FALSE(listing.accepted) << "byte " << at;
        EXPECT_NE(listing.fault, ChainFault::None) << "byte " << at;
    }
    EXPECT_TRUE(listingOf(intact).accepted);

    // A main header longer than its 13 bytes, sealed over all of it or over
    // its fields alone.
    ArchiveBuilder longer;
    longer.setMainHeaderSize(20).storedFile("a", "1");
    Bytes overAll = longer.bytes();
    EXPECT_TRUE(listingOf(overAll).accepted);
    Bytes overFields = overAll;
    // The CRC starts behind its own two bytes, at 9, and takes the 11 that remain of the 13 bytes
    // of fields. The header's last 7 bytes stay outside this seal.
    const std::uint32_t crc = testsupport::crc32(overFields.data() + 9, 11);
    overFields[7] = static_cast<std::uint8_t>(crc);
    overFields[8] = static_cast<std::uint8_t>(crc >> 8);
    EXPECT_TRUE(listingOf(overFields).accepted);
    overFields[12] ^= 0x01;  // the header size, now 21: neither seal matches
    EXPECT_FALSE(listingOf(overFields).accepted);
}

TEST(HeaderListing, MarksAnEntryWhosePackedDataRunsPastTheEnd)
{
    ArchiveBuilder builder;
    builder.storedFile("whole", "12345").storedFile("cut", "abcdefghij");
    Bytes bytes = builder.bytes();
    // Removes the last 4 of the 10 packed bytes of "cut". Its header is whole, so the entry must
    // still be listed, only marked.
    bytes.resize(bytes.size() - 4);
    const HeaderListing listing = listingOf(bytes);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_FALSE(listing.entries[0].truncated);
    EXPECT_TRUE(listing.entries[1].truncated);
}

}  // namespace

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

HeaderListing listingOf(const Bytes& bytes)
{
    ArchiveSource source{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    return readHeaderListing(source);
}

TEST(HeaderListing, KeepsEveryEntryWithItsFlagsInArchiveOrder)
{
    ArchiveBuilder builder;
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
    EXPECT_EQ(listing.totalUnpacked(), 5u + 4u + 1u);
    EXPECT_EQ(listing.end, ChainEnd::EndOfData);
    for (const auto& entry : listing.entries)
        EXPECT_FALSE(entry.truncated) << entry.name;
}

TEST(HeaderListing, RejectsWhatIsNoArchive)
{
    const Bytes notArchive = testsupport::bytesOf("REnot an archive at all, only text");
    EXPECT_FALSE(listingOf(notArchive).accepted);
    EXPECT_FALSE(listingOf(Bytes{}).accepted);
}

TEST(HeaderListing, TellsHowTheChainEnded)
{
    const Bytes filler(40, 0xAB);
    const Bytes trailing(20, 0x00);  // too short for another block header

    ArchiveBuilder clean;
    clean.storedFile("a", "1").raw(trailing);
    ArchiveBuilder endBlock;
    endBlock.storedFile("a", "1").endOfArchive().storedFile("after", "2");
    ArchiveBuilder damaged;
    damaged.storedFile("a", "1");
    const std::size_t damagedAt = damaged.size();
    damaged.block(0x75, 0, {}, {}, 5).raw(filler).storedFile("lost", "3");

    const struct {
        const char* what;
        Bytes bytes;
        ChainEnd end;
        std::size_t entries;
    } cases[] = {
        {"clean", clean.bytes(), ChainEnd::EndOfData, 1},
        {"end block", endBlock.bytes(), ChainEnd::EndBlock, 1},
        {"damaged", damaged.bytes(), ChainEnd::Damaged, 1},
    };
    for (const auto& c : cases) {
        const HeaderListing listing = listingOf(c.bytes);
        EXPECT_EQ(listing.end, c.end) << c.what;
        EXPECT_EQ(listing.entries.size(), c.entries) << c.what;
        EXPECT_EQ(kelpack::describeChainEnd(listing).empty(), c.end != ChainEnd::Damaged) << c.what;
    }
    const HeaderListing damagedListing = listingOf(damaged.bytes());
    EXPECT_EQ(damagedListing.damagedAt, damagedAt);
    EXPECT_NE(kelpack::describeChainEnd(damagedListing).find(std::to_string(damagedAt)),
              std::string::npos);
}

TEST(HeaderListing, MarksAnEntryWhosePackedDataRunsPastTheEnd)
{
    ArchiveBuilder builder;
    builder.storedFile("whole", "12345").storedFile("cut", "abcdefghij");
    Bytes bytes = builder.bytes();
    bytes.resize(bytes.size() - 4);
    const HeaderListing listing = listingOf(bytes);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_FALSE(listing.entries[0].truncated);
    EXPECT_TRUE(listing.entries[1].truncated);
}

}  // namespace

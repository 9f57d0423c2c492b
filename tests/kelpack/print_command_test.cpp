// kelpack p: one entry to standard output, found as extraction by name
// finds it.

#include <gtest/gtest.h>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

using clitest::contains;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

// Asks the command for single entries of a solid archive and compares the exact bytes on standard
// output, the message and the exit status. One helper writes the archive shared by the first two
// tests; the last builds its own, with a broken header. A name that matches nothing, or a
// directory, gives status 2, while damaged data gives 1. The binary sample holds zero, line-break
// and 0x1A bytes, which a stream in text mode on Windows could alter.
const Bytes kBinary = {'M', 'Z', 0x00, 0x0D, 0x0A, 0x0A, 0xFF, 0x1A, 0x00, 0x7F};

std::string archiveForPrinting(const Sandbox& box)
{
    ArchiveBuilder builder;
    builder.setSolid(true)
        .directory("Filters")
        .storedFile("Filters\\MLCom.ax", kBinary, testsupport::flags::kSolid)
        .storedFile("dup.txt", "first dup", testsupport::flags::kSolid)
        .storedFile("DUP.TXT", "second dup", testsupport::flags::kSolid);
    clitest::addDamagedFile(builder, "broken.txt", "broken");
    return box.write("in/print.rar", builder.bytes());
}

TEST(PrintCommand, WritesTheFirstEntryThatTheNameMatches)
{
    Sandbox box;
    const std::string archive = archiveForPrinting(box);
    const struct {
        const char* wanted;
        std::string bytes;
    } cases[] = {
        {"Filters\\MLCom.ax", std::string(kBinary.begin(), kBinary.end())},
        {"filters/mlcom.AX", std::string(kBinary.begin(), kBinary.end())},
        {"FILTERS_mlcom.ax", std::string(kBinary.begin(), kBinary.end())},
        {"Dup.Txt", "first dup"},
    };
    for (const auto& c : cases) {
        const clitest::CliResult result = box.run({"p", archive, c.wanted});
        EXPECT_EQ(result.exitStatus, 0) << c.wanted << ": " << result.err;
        EXPECT_EQ(result.err, "") << c.wanted;
        EXPECT_EQ(result.out, c.bytes) << c.wanted;
    }
}

TEST(PrintCommand, PrintsNothingForAMissingUnreadableOrDirectoryEntry)
{
    Sandbox box;
    const std::string archive = archiveForPrinting(box);
    const struct {
        const char* wanted;
        int exitStatus;
        const char* message;  // after "kelpack: ARCHIVE: "
    } cases[] = {
        {"nope.txt", 2, "nope.txt: no such entry in the archive"},
        {"Filters\\MLCom", 2, "Filters\\MLCom: no such entry"},
        {"filters", 2, "Filters: is a directory"},
        {"broken.txt", 1, "broken.txt: CRC mismatch"},
    };
    for (const auto& c : cases) {
        const clitest::CliResult result = box.run({"p", archive, c.wanted});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.wanted;
        // This holds for broken.txt too, so its bytes must not reach standard output before the
        // CRC has been checked.
        EXPECT_EQ(result.out, "") << c.wanted;
        EXPECT_TRUE(contains(result.err, "kelpack: " + archive + ": " + c.message))
            << c.wanted << "\n"
            << result.err;
    }
}

// Behind a damaged header nothing is read: an entry found before it prints,
// one asked for behind it is a data error, not a missing name.
TEST(PrintCommand, StopsAtADamagedHeader)
{
    Sandbox box;
    ArchiveBuilder builder;
    builder.storedFile("before.txt", "before");
    // The offset of the second header, which the error message must name.
    const std::size_t second = builder.size();
    builder.storedFile("behind.txt", "behind");
    Bytes bytes = builder.bytes();
    bytes[second + 32] ^= 0x01;  // a name byte: the header's CRC no longer matches
    const std::string archive = box.write("in/damaged.rar", bytes);

    const clitest::CliResult first = box.run({"p", archive, "before.txt"});
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.out, "before");

    // Flipping the lowest bit turns 'b' (0x62) into 'c' (0x63), so the damaged header now reads
    // "cehind.txt". Neither the old name nor the new one may be found, since a header that fails
    // its CRC is not believed.
    for (const char* wanted : {"behind.txt", "cehind.txt"}) {
        const clitest::CliResult result = box.run({"p", archive, wanted});
        EXPECT_EQ(result.exitStatus, 1) << wanted << "\n" << result.err;
        EXPECT_EQ(result.out, "") << wanted;
        EXPECT_TRUE(contains(result.err, "damaged block header at offset " +
                                             std::to_string(second) + " (its CRC does not match)"))
            << result.err;
        EXPECT_TRUE(contains(result.err, std::string(wanted) +
                                             ": not found in the part of the archive before the "
                                             "damage"))
            << result.err;
    }
}

}  // namespace

// kelpack t: every entry checked in one pass, each failure named.

#include <gtest/gtest.h>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

using clitest::contains;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

// Builds archives in memory, runs the t command on them in a Sandbox and checks the exit status,
// the error text and the summary line. intactEntries adds one folder and three files to a builder
// and returns it, so a test can append further entries. Failures are expected entry by entry in
// the error text, while the summary in the output counts files and leaves folders out.
ArchiveBuilder& intactEntries(ArchiveBuilder& builder)
{
    return builder.directory("Docs")
        .storedFile("Docs\\a.txt", "alpha")
        .storedFile("Docs\\b.txt", "beta", testsupport::flags::kSolid)
        .storedFile("empty.txt", "", testsupport::flags::kSolid);
}

TEST(TestCommand, PassesAnIntactArchiveSolidOrNot)
{
    Sandbox box;
    for (bool solid : {false, true}) {
        ArchiveBuilder builder;
        // Only the archive's own solid setting changes between the rounds; b.txt and empty.txt are
        // given kSolid in both.
        builder.setSolid(solid);
        const std::string archive =
            box.write(solid ? "in/solid.rar" : "in/plain.rar", intactEntries(builder).bytes());
        const clitest::CliResult result = box.run({"t", archive});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, archive + ": all 3 files OK\n");
    }
}

TEST(TestCommand, NamesEachFailingEntryWithItsReason)
{
    Sandbox box;
    ArchiveBuilder flipped;
    intactEntries(flipped);
    // The damaged file stands before an intact one to show that the pass goes on after a failure:
    // three files from intactEntries and these two make the 5 of the summary.
    clitest::addDamagedFile(flipped, "Docs\\c.txt", "gamma").storedFile("last.txt", "fine");

    testsupport::FileHeaderFields future =
        clitest::storedFields("new.bin", testsupport::bytesOf("v29"));
    // The entry is otherwise an ordinary stored one, so the version alone makes it unreadable. In
    // the plain archive z.txt still passes (1 of 3 fails), in the solid one it fails as well (2 of
    // 3).
    future.unpVer = 29;
    ArchiveBuilder plainVersion;
    plainVersion.storedFile("a.txt", "alpha")
        .file(future, testsupport::bytesOf("v29"))
        .storedFile("z.txt", "zulu");
    ArchiveBuilder solidVersion;
    solidVersion.setSolid(true)
        .storedFile("a.txt", "alpha")
        .file(future, testsupport::bytesOf("v29"))
        .storedFile("z.txt", "zulu");

    ArchiveBuilder encrypted;
    encrypted.storedFile("a.txt", "alpha");
    testsupport::FileHeaderFields locked = clitest::storedFields(
        "locked.bin", testsupport::bytesOf("cipher"), testsupport::flags::kEncrypted);
    // Flipping one bit makes the header's CRC disagree with the data. Because the entry is marked
    // encrypted, the mismatch must be put down to that and not to damage.
    locked.fileCrc ^= 1;
    encrypted.file(locked, testsupport::bytesOf("cipher"));

    ArchiveBuilder chain;
    // The file before the broken block is still counted as OK, yet the exit status has to be 1.
    chain.storedFile("a.txt", "alpha").block(0x75, 0, {}, {}, 5).raw(Bytes(40, 0));

    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> messages;  // after "kelpack: ARCHIVE: "
        // These are searched for in the whole error text, which also holds the archive's path, so
        // no name here may occur in that path or in an expected message.
        std::vector<std::string> notMentioned;
        const char* summary;
    } cases[] = {
        {"flipped",
         flipped.bytes(),
         {"Docs\\c.txt: CRC mismatch: damaged data"},
         {"a.txt", "b.txt", "last.txt", "empty.txt"},
         ": 1 of 5 files failed\n"},
        {"plain-version",
         plainVersion.bytes(),
         {"new.bin: unsupported unpack version 29"},
         {"a.txt", "z.txt"},
         ": 1 of 3 files failed\n"},
        // In a solid archive nothing after an unreadable entry can be read.
        {"solid-version",
         solidVersion.bytes(),
         {"new.bin: unsupported unpack version 29",
          "z.txt: an earlier entry of the solid stream cannot be unpacked"},
         {"a.txt"},
         ": 2 of 3 files failed\n"},
        {"encrypted",
         encrypted.bytes(),
         {"locked.bin: CRC mismatch: the entry is encrypted"},
         {"a.txt"},
         ": 1 of 2 files failed\n"},
        {"chain",
         chain.bytes(),
         {"damaged block header at offset"},
         {"a.txt"},
         ": 1 file OK, but the archive is damaged\n"},
    };
    for (const auto& c : cases) {
        const std::string archive = box.write(std::string("in/") + c.what + ".rar", c.bytes);
        const clitest::CliResult result = box.run({"t", archive});
        EXPECT_EQ(result.exitStatus, 1) << c.what;
        for (const std::string& message : c.messages)
            EXPECT_TRUE(contains(result.err, "kelpack: " + archive + ": " + message))
                << c.what << "\n"
                << result.err;
        for (const std::string& name : c.notMentioned)
            EXPECT_FALSE(contains(result.err, name)) << c.what << "\n" << result.err;
        EXPECT_EQ(result.out, archive + c.summary) << c.what;
    }
}

}  // namespace

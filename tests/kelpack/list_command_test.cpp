// kelpack l: one line per entry from the headers, and a total line.

#include <gtest/gtest.h>

#include <cstdio>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

using clitest::contains;
using clitest::Sandbox;
using clitest::tokensOfLineWith;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

// Runs the real command on archives in a sandbox and compares its output, error text and exit
// status. Listing lines are split into tokens and compared column by column, so the padding
// between columns does not matter. An intact archive must give status 0, while a damaged or cut
// one must still show the entries that could be read, with the reason on standard error and status
// 1. The last test also has the command write its archives, so there the listing is checked
// against the program's own writer.
std::string hex8(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

TEST(ListCommand, ShowsEveryColumnOfEveryEntryAndTheTotals)
{
    Sandbox box;
    const Bytes readme = testsupport::bytesOf("Hello, DVB!");
    testsupport::FileHeaderFields readmeFields =
        clitest::storedFields("Docs\\Readme.txt", readme, testsupport::flags::kSolid);
    // DOS times count seconds in steps of two, so an even number is needed for the time to come
    // back exactly as 13:45:30.
    readmeFields.fileTime = testsupport::dosTime(2024, 3, 15, 13, 45, 30);

    // The listing reads no packed data, so a packed entry's bytes need not
    // decode: only its header is looked at.
    testsupport::FileHeaderFields packed;
    packed.name = "Filters\\mpgdec.ax";
    packed.flags = testsupport::flags::kHasData | testsupport::flags::kDictionary1M |
                   testsupport::flags::kSolid;
    packed.unpSize = 1000;
    packed.packSize = 250;
    packed.fileCrc = 0x1A2B3C4D;
    packed.method = testsupport::kMethodPacked;
    // 0x20 is the archive bit and 0x01 the read-only bit, which the listing shows as "R...A".
    packed.attributes = 0x21;

    ArchiveBuilder builder;
    builder.setSolid(true)
        .directory("Docs")
        .file(readmeFields, readme)
        .file(packed, Bytes(250, 0x5A))
        .storedFile("secret.bin", "xyz", testsupport::flags::kEncrypted);
    const std::string archive = box.write("in/list.rar", builder.bytes());

    const clitest::CliResult result = box.run({"l", archive});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(contains(result.out, archive + " (solid, 4 entries)")) << result.out;

    // The trailing space keeps this from matching the total line, which holds the word
    // "directory".
    const std::vector<std::string> directory = tokensOfLineWith(result.out, "dir ");
    const std::vector<std::string> readmeLine = tokensOfLineWith(result.out, "Readme.txt");
    const std::vector<std::string> packedLine = tokensOfLineWith(result.out, "mpgdec.ax");
    const std::vector<std::string> secretLine = tokensOfLineWith(result.out, "secret.bin");
    EXPECT_EQ(readmeLine,
              (std::vector<std::string>{"file", "....A", "11", "11", "100%", "2024-03-15",
                                        "13:45:30", hex8(testsupport::crc32(readme)), "stored",
                                        "yes", "Docs\\Readme.txt"}))
        << result.out;
    // No time was set for this entry. A DOS time of zero has year 0, counted from 1980, and month
    // and day 0, so the listing shows 1980-00-00 as it stands rather than a corrected date.
    EXPECT_EQ(packedLine,
              (std::vector<std::string>{"file", "R...A", "1000", "250", "25%", "1980-00-00",
                                        "00:00:00", "1A2B3C4D", "m5", "yes", "Filters\\mpgdec.ax"}))
        << result.out;
    // Checked with ASSERT because the indexes below would run past the end of a shorter line.
    ASSERT_EQ(secretLine.size(), 11u) << result.out;
    EXPECT_EQ(secretLine[9], "no");
    EXPECT_EQ(secretLine[10], "*secret.bin");  // encrypted

    const std::vector<std::string> total = tokensOfLineWith(result.out, "directory");
    // Unpacked 0 + 11 + 1000 + 3 = 1014, packed 0 + 11 + 250 + 3 = 264, and 264 / 1014 gives 26%.
    // The directory is counted apart from the three files.
    EXPECT_EQ(total,
              (std::vector<std::string>{"1014", "264", "26%", "3", "files,", "1", "directory"}))
        << result.out;
    // The directory is marked by its kind and by the D attribute.
    EXPECT_EQ(directory, (std::vector<std::string>{"dir", "...D.", "0", "0", "-", "1980-00-00",
                                                   "00:00:00", "00000000", "stored", "no", "Docs"}))
        << result.out;
}

TEST(ListCommand, ListsWhatItCanAndFailsOnADamagedOrCutArchive)
{
    Sandbox box;
    ArchiveBuilder damaged;
    damaged.storedFile("first.txt", "one").block(0x75, 0, {}, {}, 5).raw(Bytes(40, 0xEE));
    ArchiveBuilder whole;
    whole.storedFile("first.txt", "one").storedFile("cut.txt", "a longer text that gets cut");
    Bytes cut = whole.bytes();
    // Leaves 22 of the 27 packed bytes of cut.txt. Its header is intact, so the message can name
    // the entry, whereas the damaged case can only give an offset.
    cut.resize(cut.size() - 5);

    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"damaged", damaged.bytes(), ": damaged block header at offset "},
        {"cut", cut, ": cut.txt: the packed data runs past the end of the archive"},
    };
    for (const auto& c : cases) {
        const std::string archive = box.write(std::string("in/") + c.what + ".rar", c.bytes);
        const clitest::CliResult result = box.run({"l", archive});
        EXPECT_EQ(result.exitStatus, 1) << c.what;
        // The entry before the trouble must be shown even though the command fails.
        EXPECT_TRUE(contains(result.out, "first.txt")) << c.what << "\n" << result.out;
        EXPECT_TRUE(contains(result.err, "kelpack: " + archive + c.message)) << c.what << "\n"
                                                                             << result.err;
    }
}

// A name that holds an escape sequence or a line break is shown with those
// bytes escaped: it can neither drive the terminal nor pass for a line of
// the listing.
TEST(ListCommand, ShowsControlBytesInNamesEscaped)
{
    Sandbox box;
    ArchiveBuilder builder;
    builder.storedFile("evil\x1B[2J\nfake line.txt", "x", testsupport::flags::kHasData);
    const std::string archive = box.write("in/names.rar", builder.bytes());
    const clitest::CliResult result = box.run({"l", archive});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Looks for the raw escape byte anywhere in the output, not only in the entry's own line.
    EXPECT_EQ(result.out.find('\x1B'), std::string::npos) << result.out;
    EXPECT_TRUE(contains(result.out, "evil\\x1B[2J\\x0Afake line.txt")) << result.out;
    EXPECT_TRUE(tokensOfLineWith(result.out, "fake line.txt").size() > 1) << result.out;
}

// The method column shows the level each archive was written with: the
// writer stores it in every packed entry's header.
TEST(ListCommand, TheMethodColumnShowsTheLevelThatPackedTheEntry)
{
    Sandbox box;
    std::string text;
    // Only seven different lines occur among the two hundred, so the text is highly repetitive.
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i % 7) + " of a text that packs well\n";
    box.write("tree/text.txt", text);
    const struct {
        const char* option;
        const char* method;
    } cases[] = {{"-m0", "stored"}, {"-m1", "m1"}, {"-m2", "m2"},
                 {"-m3", "m3"},     {"-m4", "m4"}, {"-m5", "m5"}};
    for (const auto& c : cases) {
        // The archive lies beside the tree folder, not in it, so no run packs the archive of an
        // earlier one.
        const std::string archive = box.path(std::string("level") + c.option + ".rar");
        const clitest::CliResult made = box.run({"a", c.option, archive, box.path("tree")});
        ASSERT_EQ(made.exitStatus, 0) << c.option << "\n" << made.err;
        const clitest::CliResult listed = box.run({"l", archive});
        ASSERT_EQ(listed.exitStatus, 0) << c.option << "\n" << listed.err;
        const std::vector<std::string> line = tokensOfLineWith(listed.out, "text.txt");
        ASSERT_EQ(line.size(), 11u) << listed.out;
        // Index 8 is the method column, between the CRC and the solid mark.
        EXPECT_EQ(line[8], c.method) << c.option << "\n" << listed.out;
    }
}

}  // namespace

// The commands on a solid archive of packed entries (LZ and multimedia,
// entries that refer back into earlier ones): what the one-pass walk
// decodes must be byte for byte what each entry holds.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli_archives.h"
#include "cli_runner.h"
#include "support/sample_archive.h"

namespace {

using clitest::Sandbox;

// Runs the t, x and p commands on one sample archive and compares the results with the contents
// that sampleEntries lists. The archive is written into the sandbox once; x unpacks it below out,
// where the loop reads each file back, and p then prints the same file alone. Both results must
// equal the same bytes.
std::string asText(const testsupport::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Archive names use backslashes, while the paths below out and the name handed to p are given with
// '/'.
std::string withSlashes(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

TEST(SampleArchive, TestExtractAndPrintAgreeWithTheEntriesContents)
{
    Sandbox box;
    const std::string archive = box.write("in/sample.rar", testsupport::sampleArchive());
    const std::vector<testsupport::SampleEntry> entries = testsupport::sampleEntries();
    std::size_t files = 0;
    // Directories are left out because the summary of t counts files only.
    for (const auto& entry : entries)
        files += entry.directory ? 0 : 1;
    ASSERT_GT(files, 1u);

    const clitest::CliResult tested = box.run({"t", archive});
    EXPECT_EQ(tested.exitStatus, 0) << tested.err;
    EXPECT_EQ(tested.out, archive + ": all " + std::to_string(files) + " files OK\n");

    const clitest::CliResult extracted = box.run({"x", archive, "out"});
    ASSERT_EQ(extracted.exitStatus, 0) << extracted.err;
    for (const auto& entry : entries) {
        const std::string path = "out/" + withSlashes(entry.name);
        if (entry.directory) {
            EXPECT_TRUE(std::filesystem::is_directory(box.root() / path)) << entry.name;
            continue;
        }
        EXPECT_EQ(box.read(path), asText(entry.data)) << entry.name;

        // Printing a late entry depends on the earlier ones being decoded correctly too, since it
        // may refer back into them.
        const clitest::CliResult printed = box.run({"p", archive, withSlashes(entry.name)});
        EXPECT_EQ(printed.exitStatus, 0) << entry.name << ": " << printed.err;
        EXPECT_EQ(printed.out, asText(entry.data)) << entry.name;
    }
}

}  // namespace

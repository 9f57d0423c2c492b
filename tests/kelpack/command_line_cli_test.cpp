// The command line as people expect it: --help and --version anywhere,
// "-" for an archive on standard input, x of some names only.

#include <gtest/gtest.h>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

using clitest::contains;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

using Tree = std::vector<std::string>;

// The rows mix the option with missing archives and with a command that would write one, so the
// answer has to come before any file is touched.
TEST(CommandLine, HelpAndVersionAnswerAnywhereBeforeADoubleDash)
{
    Sandbox box;
    const struct {
        std::vector<std::string> args;
        const char* answer;  // on standard output, exit 0
    } cases[] = {
        {{"--help"}, "usage: kelpack COMMAND"},
        {{"x", "--help"}, "usage: kelpack COMMAND"},
        {{"t", "missing.rar", "--help"}, "usage: kelpack COMMAND"},
        {{"a", "-m1", "out.rar", "tree", "--help"}, "usage: kelpack COMMAND"},
        {{"--version"}, "kelpack 1."},
        {{"l", "missing.rar", "--version"}, "kelpack 1."},
        {{"-h"}, "usage: kelpack COMMAND"},
    };
    for (const auto& c : cases) {
        const clitest::CliResult result = box.run(c.args);
        EXPECT_EQ(result.exitStatus, 0) << c.args.back();
        EXPECT_TRUE(contains(result.out, c.answer)) << c.args.back() << "\n" << result.out;
        EXPECT_EQ(result.err, "") << c.args.back();
    }
    // The row with the command a names out.rar; no file of that name may have been made.
    EXPECT_FALSE(std::filesystem::exists(box.root() / "out.rar"));

    // After "--" it is a name like any other: here a pattern that matches
    // nothing.
    ArchiveBuilder builder;
    builder.storedFile("a.txt", "alpha");
    const std::string archive = box.write("in/a.rar", builder.bytes());
    const clitest::CliResult named = box.run({"x", "--", archive, "out", "--help"});
    // The archive is valid, so status 1 comes from the unmatched name alone.
    EXPECT_EQ(named.exitStatus, 1) << named.err;
    EXPECT_TRUE(contains(named.err, "--help: no entry matches this name")) << named.err;
    EXPECT_FALSE(contains(named.out, "usage:")) << named.out;
}

// One archive is fed to l, t, x and p through standard input. In messages "(standard input)" takes
// the place of the path.
TEST(CommandLine, ADashReadsTheArchiveFromStandardInput)
{
    Sandbox box;
    ArchiveBuilder builder;
    // One folder and two files: l counts 3 entries, while t reports 2 because it counts files
    // alone.
    builder.directory("Docs")
        .storedFile("Docs\\a.txt", "alpha")
        .storedFile("b.bin", "\x01\x0D\x0A");
    const Bytes bytes = builder.bytes();
    // Built from the byte range, so zero bytes inside the archive do not cut the input short.
    const std::string input(bytes.begin(), bytes.end());

    const clitest::CliResult listed = box.run({"l", "-"}, input);
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "Archive: (standard input) (not solid, 3 entries)"))
        << listed.out;
    EXPECT_TRUE(contains(listed.out, "Docs\\a.txt")) << listed.out;

    const clitest::CliResult tested = box.run({"t", "-"}, input);
    EXPECT_EQ(tested.exitStatus, 0) << tested.err;
    EXPECT_EQ(tested.out, "(standard input): all 2 files OK\n");

    const clitest::CliResult extracted = box.run({"x", "-", "out"}, input);
    EXPECT_EQ(extracted.exitStatus, 0) << extracted.err;
    EXPECT_EQ(box.tree("out"), (Tree{"Docs/", "Docs/a.txt", "b.bin"}));
    // The content holds CR and LF bytes, so any line end translation on the way in or out would
    // show.
    EXPECT_EQ(box.read("out/b.bin"), "\x01\x0D\x0A");

    // Case and separator both differ from the stored Docs\a.txt, and the entry must still be
    // found.
    const clitest::CliResult printed = box.run({"p", "-", "docs/A.TXT"}, input);
    EXPECT_EQ(printed.exitStatus, 0) << printed.err;
    EXPECT_EQ(printed.out, "alpha");

    // Damage is found on standard input as in a file.
    const std::string cut = input.substr(0, input.size() - 30);
    const clitest::CliResult damaged = box.run({"t", "-"}, cut);
    // The front of the archive is intact and its last 30 bytes are gone. The test fixes just the
    // status and the message's beginning, not the wording of the damage.
    EXPECT_EQ(damaged.exitStatus, 1);
    EXPECT_TRUE(contains(damaged.err, "kelpack: (standard input): ")) << damaged.err;

    // No input at all is treated like an empty file: not an archive, status 1.
    const clitest::CliResult nothing = box.run({"l", "-"}, "");
    EXPECT_EQ(nothing.exitStatus, 1);
    EXPECT_TRUE(contains(nothing.err, "kelpack: (standard input): not a RAR archive"))
        << nothing.err;
}

// Names after the destination select entries by exact name, by pattern or by folder. Each row
// gives the expected tree, and a name that selects nothing adds a warning and turns the status to
// 1 without stopping the others.
TEST(CommandLine, ExtractTakesOnlyTheEntriesThatTheNamesSelect)
{
    Sandbox box;
    ArchiveBuilder builder;
    // Other has no folder entry of its own, so the Other/ in the expected trees has to be created
    // for Other\d.txt.
    builder.directory("Docs")
        .directory("Docs\\Sub")
        .directory("Empty")
        .storedFile("Docs\\a.txt", "a")
        .storedFile("Docs\\b.log", "b")
        .storedFile("Docs\\Sub\\c.txt", "c")
        .storedFile("top.txt", "top")
        .storedFile("Other\\d.txt", "d");
    const std::string archive = box.write("in/some.rar", builder.bytes());

    // "*.txt" reaches files at any depth and brings their parent folders, but not Empty. A
    // folder's name, with or without a trailing slash, takes everything below it. "docs/?.LOG"
    // shows that case and slash direction do not matter. "t?p" must cover the whole name, so it
    // misses top.txt, while "?op.txt" finds it.
    const struct {
        std::vector<std::string> names;
        int exitStatus;
        Tree tree;
        std::vector<std::string> warnings;
    } cases[] = {
        {{"top.txt"}, 0, {"top.txt"}, {}},
        {{"*.txt"},
         0,
         {"Docs/", "Docs/Sub/", "Docs/Sub/c.txt", "Docs/a.txt", "Other/", "Other/d.txt", "top.txt"},
         {}},
        {{"docs/?.LOG"}, 0, {"Docs/", "Docs/b.log"}, {}},
        {{"Docs\\Sub"}, 0, {"Docs/", "Docs/Sub/", "Docs/Sub/c.txt"}, {}},
        {{"Docs/"}, 0, {"Docs/", "Docs/Sub/", "Docs/Sub/c.txt", "Docs/a.txt", "Docs/b.log"}, {}},
        {{"Empty", "Other\\*"}, 0, {"Empty/", "Other/", "Other/d.txt"}, {}},
        {{"?op.txt", "missing*", "Docs\\z.txt"},
         1,
         {"top.txt"},
         {"missing*: no entry matches this name", "Docs\\z.txt: no entry matches this name"}},
        {{"t?p"}, 1, {}, {"t?p: no entry matches this name"}},
    };
    int run = 0;
    for (const auto& c : cases) {
        // A folder per row, out0, out1 and so on, so that files extracted for one row cannot
        // appear in the tree of the next.
        const std::string out = "out" + std::to_string(run++);
        std::vector<std::string> args = {"x", archive, out};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const clitest::CliResult result = box.run(args);
        // In the row with "?op.txt" the status is 1 although top.txt is extracted: one unmatched
        // name is enough.
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.names[0] << "\n" << result.err;
        // tree throws for a missing folder, so even the "t?p" row, which extracts nothing, needs
        // its destination to have been created.
        EXPECT_EQ(box.tree(out), c.tree) << c.names[0];
        for (const std::string& warning : c.warnings)
            EXPECT_TRUE(contains(result.err, "kelpack: " + archive + ": " + warning))
                << c.names[0] << "\n"
                << result.err;
        // When every name matched, standard error must stay empty, so a stray warning fails the
        // row too.
        if (c.warnings.empty()) {
            EXPECT_EQ(result.err, "") << c.names[0];
        }
    }
}

}  // namespace

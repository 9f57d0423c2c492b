// What every command does with wrong arguments, missing or foreign files,
// and passwords.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

using clitest::contains;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;

// The archives named here are never created. A missing archive also ends with status 2, so it is
// the message that proves the arguments themselves were refused.
TEST(CliErrors, UsageErrorsExitWithStatusTwo)
{
    Sandbox box;
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "usage: kelpack COMMAND"},
        {{"q", "a.rar"}, "unknown command 'q'"},
        {{"l"}, "too few arguments"},
        {{"l", "a.rar", "b.rar"}, "too many arguments"},
        {{"l", "-psecret", "a.rar"}, "unknown option -p"},
        {{"l", "-cp866", "a.rar"}, "unknown code page in -cp866"},
        {{"t"}, "usage: kelpack t [-p[PASSWORD]] [-cpN] ARCHIVE"},
        {{"t", "-z", "a.rar"}, "unknown option -z"},
        {{"x"}, "usage: kelpack x [-p[PASSWORD]] [-cpN] ARCHIVE [DESTDIR [NAME...]]"},
        {{"x", "-p", "-", "out"}, "cannot ask for the password while the archive comes from"},
        {{"p", "a.rar"}, "usage: kelpack p [-p[PASSWORD]] [-cpN] ARCHIVE NAME"},
    };
    for (const auto& c : cases) {
        const clitest::CliResult result = box.run(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result.exitStatus, 2) << what;
        EXPECT_TRUE(contains(result.err, c.message)) << what << "\n" << result.err;
        // Matters for the -psecret row: the complaint may name the option -p but must not repeat
        // the password typed after it.
        EXPECT_FALSE(contains(result.err, "secret")) << result.err;
    }
    // Asked for, the usage text goes to standard output with status 0; the row without arguments
    // expects the same text on standard error with status 2.
    const clitest::CliResult help = box.run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(contains(help.out, "usage: kelpack COMMAND")) << help.out;
}

// Runs l, t, x and p on six bad inputs, 24 runs in all. Status 2 stands for input that cannot be
// opened or is refused by kind or size, status 1 for a file that was read and is no archive.
TEST(CliErrors, EveryCommandNamesAMissingOrForeignArchive)
{
    Sandbox box;
    const std::string missing = box.path("in/missing.rar");
    const std::string foreign = box.write("in/foreign.rar", "RE~^ this is no archive at all");
    // The RAR signature breaks off after six bytes, so this covers a file that begins correctly
    // but ends too early.
    const std::string tiny = box.write("in/tiny.rar", "Rar!\x1A\x07");
    const std::string empty = box.write("in/empty.rar", "");
    // A folder with an archive's name: on Linux opening a directory for reading can succeed and
    // only the read fails, so it has a message of its own.
    std::filesystem::create_directories(box.root() / "in" / "folder.rar");
    const std::string folder = box.path("in/folder.rar");
    // Sparse: it costs no disk space, and the size alone must refuse it.
    const std::string huge = box.write("in/huge.rar", "Rar!\x1A\x07");
    // Exactly 4 GiB, 4294967296 bytes: the smallest size that the message "4 GiB or larger"
    // covers, and one more than 32 bits can hold.
    std::filesystem::resize_file(huge, 0x100000000ull);

    const struct {
        std::string archive;
        int exitStatus;
        const char* message;
    } inputs[] = {
        {missing, 2, "cannot open the archive"},
        {folder, 2, "cannot read the archive: it is a directory"},
        {huge, 2, "the archive is 4 GiB or larger"},
        {foreign, 1, "not a RAR archive"},
        {tiny, 1, "not a RAR archive"},
        {empty, 1, "not a RAR archive"},
    };
    const std::vector<std::vector<std::string>> commands = {{"l"}, {"t"}, {"x"}, {"p"}};
    for (const auto& input : inputs) {
        // args is a copy on purpose: the loop appends to it, and the next input needs the bare
        // command again.
        for (std::vector<std::string> args : commands) {
            const std::string letter = args[0];
            args.push_back(input.archive);
            if (letter == "x")
                args.push_back("out");
            // Without a name, p would stop with a usage error, also status 2, and never reach the
            // archive.
            if (letter == "p")
                args.push_back("some.txt");
            const clitest::CliResult result = box.run(args);
            EXPECT_EQ(result.exitStatus, input.exitStatus) << letter << " " << input.archive;
            EXPECT_TRUE(contains(result.err, "kelpack: " + input.archive + ": " + input.message))
                << letter << "\n"
                << result.err;
        }
    }
    // Nothing was extracted from what is not an archive.
    EXPECT_FALSE(std::filesystem::exists(box.root() / "out"));
}

// Neither archive is encrypted, so the password has no effect on the data; the rows test how it is
// read and that it is not shown. A bare -p asks for it on standard input, while -phunter2 supplies
// it directly.
TEST(CliErrors, PasswordsAreAskedForAndNeverShown)
{
    Sandbox box;
    ArchiveBuilder good;
    good.storedFile("a.txt", "alpha");
    ArchiveBuilder bad;
    clitest::addDamagedFile(bad, "a.txt", "alpha");
    const std::string goodArchive = box.write("in/good.rar", good.bytes());
    const std::string badArchive = box.write("in/bad.rar", bad.bytes());

    // The typed line may end in LF, in CR LF or at the end of input without a line end. Empty
    // input counts as no password and gives status 2, while a damaged entry gives 1.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exitStatus;
        const char* errMentions;
    } cases[] = {
        {{"t", "-p", goodArchive}, "hunter2\n", 0, "Password: "},
        {{"t", "-p", badArchive}, "hunter2\r\n", 1, "a.txt: CRC mismatch"},
        {{"t", "-phunter2", badArchive}, "", 1, "a.txt: CRC mismatch"},
        {{"x", "-phunter2", badArchive, "out"}, "", 1, "a.txt: CRC mismatch"},
        {{"p", "-p", goodArchive, "a.txt"}, "hunter2", 0, "Password: "},
        {{"t", "-p", goodArchive}, "", 2, "no password was entered"},
    };
    for (const auto& c : cases) {
        const clitest::CliResult result = box.run(c.args, c.input);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.args[1] << " " << c.input;
        EXPECT_TRUE(contains(result.err, c.errMentions)) << result.err;
        // Both streams are searched, since the password could leak through the prompt, an error
        // message or the normal output.
        EXPECT_FALSE(contains(result.out, "hunter2")) << result.out;
        EXPECT_FALSE(contains(result.err, "hunter2")) << result.err;
    }
}

}  // namespace

// The reading commands on an archive that kelpack a encrypted: the
// password reaches the decoder from -pPASSWORD and from the prompt alike,
// and a missing or wrong one fails each entry by name.

#include <gtest/gtest.h>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

using clitest::contains;
using clitest::Sandbox;

TEST(EncryptedArchive, ReadsWithTheRightPasswordOnlyAndNeverShowsIt)
{
    Sandbox box;
    std::string letter(3000, '\0');
    // The literal has 13 characters before its terminating zero, so i % 13 repeats the line
    // without ever copying that zero. 3000 is 230 * 13 + 10, so the last line breaks off after
    // "Kelmira DV".
    for (std::size_t i = 0; i < letter.size(); ++i)
        letter[i] = static_cast<char>("Kelmira DVB\r\n"[i % 13]);
    box.write("src/Docs/letter.txt", letter);
    // The explicit length 3 is needed because the first byte is zero: built from the bare literal,
    // the string would be empty.
    box.write("src/tiny.bin", std::string("\x00\x01\x02", 3));

    const clitest::CliResult packed = box.run({"a", "-pOpen Sesame", "enc.rar", "src"});
    ASSERT_EQ(packed.exitStatus, 0) << packed.err;
    const std::string archive = box.path("enc.rar");
    const clitest::CliResult listed = box.run({"l", archive});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    // A precondition for the cases below: the '*' in the listing marks an encrypted entry, and
    // without one the password cases would prove nothing.
    ASSERT_TRUE(contains(listed.out, "*")) << "kelpack a wrote no encrypted entry:\n" << listed.out;

    // `input` is what the command reads at its prompt. The wrong password differs from the right
    // one only in the case of one letter, so the comparison has to be exact.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exitStatus;
        const char* errMentions;
    } cases[] = {
        {{"t", archive}, "", 1, "the entry is encrypted, give its password with -p"},
        {{"t", "-pOpen sesame", archive}, "", 1, "wrong password or damaged data"},
        {{"t", "-pOpen Sesame", archive}, "", 0, ""},
        {{"t", "-p", archive}, "Open Sesame\n", 0, "Password: "},
        {{"x", "-p", archive, "out"}, "Open Sesame\n", 0, "Password: "},
    };
    for (const auto& c : cases) {
        const clitest::CliResult result = box.run(c.args, c.input);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.args[1] << "\n" << result.err;
        EXPECT_TRUE(contains(result.err, c.errMentions)) << result.err;
        EXPECT_FALSE(contains(result.out + result.err, "Sesame")) << result.out << result.err;
    }
    // Only the last case runs x, so this tree is its work alone. The packed folder's own name,
    // src, is not part of the entry names.
    EXPECT_EQ(box.tree("out"), (std::vector<std::string>{"Docs/", "Docs/letter.txt", "tiny.bin"}));
    EXPECT_EQ(box.read("out/Docs/letter.txt"), letter);
    EXPECT_EQ(box.read("out/tiny.bin"), std::string("\x00\x01\x02", 3));
}

}  // namespace

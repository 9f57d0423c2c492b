// Names outside ASCII through kelpack natively: `a` stores each name as its
// bytes in the code page -cp chose (1251 unless told), skips a name the page
// cannot hold, and `l` and `x` in the same page give back the host's names.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_entries.h"
#include "cli_runner.h"
#include "support/archive_builder.h"

namespace {

using clitest::CliResult;
using clitest::Sandbox;
using writer_test::listArchiveFile;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct NameCase {
    const char* title;
    std::vector<std::string> pageOption;  // empty: the default page
    std::string hostName;                 // UTF-8, as the file system has it
    std::string storedName;               // its bytes in the archive
};

const NameCase kNameCases[] = {
    {"Cyrillic in the default page",
     {},
     "\xD0\x9A\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xBC\xD0\xB8\xD1\x80\xD0\xB0.ini",  // Кельмира.ini
     "\xCA\xE5\xEB\xFC\xEC\xE8\xF0\xE0.ini"},
    {"Latin with an accent in 1252", {"-cp1252"}, "caf\xC3\xA9.txt", "caf\xE9.txt"},
    {"Central European in 1250",
     {"-cp1250"},
     "\xC5\xBD\x6C\x75\xC5\xA5.txt",
     "\x8E\x6C\x75\x9D.txt"},
    {"Greek in 1253", {"-cp1253"}, "\xCE\xA9.txt", "\xD9.txt"},  // Ω.txt
};

class NamesInPages : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamesInPages, AreStoredAsThePagesBytesAndComeBack)
{
    const NameCase& c = GetParam();
    Sandbox box;
    box.write("tree/" + c.hostName, "contents of " + c.hostName);
    box.write("tree/plain.txt", "plain");

    std::vector<std::string> add = {"a", "-m1"};
    add.insert(add.end(), c.pageOption.begin(), c.pageOption.end());
    add.insert(add.end(), {"out.rar", "tree"});
    const CliResult packed = box.run(add);
    ASSERT_EQ(packed.exitStatus, 0) << packed.err;

    std::vector<std::string> stored;
    for (const auto& e : listArchiveFile(box.path("out.rar")))
        stored.push_back(e.name);
    EXPECT_NE(std::find(stored.begin(), stored.end(), c.storedName), stored.end());

    std::vector<std::string> list = {"l"};
    list.insert(list.end(), c.pageOption.begin(), c.pageOption.end());
    list.push_back("out.rar");
    const CliResult listed = box.run(list);
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_TRUE(has(listed.out, c.hostName)) << listed.out;

    std::vector<std::string> extract = {"x"};
    extract.insert(extract.end(), c.pageOption.begin(), c.pageOption.end());
    extract.insert(extract.end(), {"out.rar", "back"});
    const CliResult extracted = box.run(extract);
    ASSERT_EQ(extracted.exitStatus, 0) << extracted.err;
    EXPECT_EQ(box.read("back/" + c.hostName), "contents of " + c.hostName);
}

INSTANTIATE_TEST_SUITE_P(AddNames, NamesInPages, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& param) {
                             std::string name = param.param.title;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(AddNames, ANameThePageCannotHoldIsSkippedAndNamed)
{
    Sandbox box;
    box.write("tree/caf\xC3\xA9.txt", "coffee");
    box.write("tree/plain.txt", "plain");
    const CliResult packed = box.run({"a", "out.rar", "tree"});
    EXPECT_EQ(packed.exitStatus, 1) << packed.err;
    EXPECT_TRUE(has(packed.err, "tree/caf\xC3\xA9.txt")) << packed.err;
    EXPECT_TRUE(has(packed.err, "code page 1251")) << packed.err;
    std::vector<std::string> stored;
    for (const auto& e : listArchiveFile(box.path("out.rar")))
        stored.push_back(e.name);
    EXPECT_EQ(stored, std::vector<std::string>{"plain.txt"});
}

TEST(AddNames, AnUnknownPageIsAUsageError)
{
    Sandbox box;
    box.write("tree/plain.txt", "plain");
    for (const char* option : {"-cp866", "-cp65001", "-cp", "-cpx"}) {
        SCOPED_TRACE(option);
        const CliResult result = box.run({"a", option, "out.rar", "tree"});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_TRUE(has(result.err, "unknown code page")) << result.err;
        const CliResult listed = box.run({"l", option, "out.rar"});
        EXPECT_EQ(listed.exitStatus, 2);
    }
}

// An archive made elsewhere may hold a byte the page leaves undefined:
// that entry is refused on extraction and shown escaped, the rest comes out.
TEST(AddNames, AByteThePageLeavesUndefinedIsRefusedAndShownEscaped)
{
    Sandbox box;
    testsupport::ArchiveBuilder archive;
    archive.storedFile("odd\x98.txt", "odd").storedFile("plain.txt", "plain").endOfArchive();
    ASSERT_TRUE(archive.saveTo(box.path("odd.rar")));

    const CliResult listed = box.run({"l", "odd.rar"});
    EXPECT_TRUE(has(listed.out, "odd\\x98.txt")) << listed.out;
    const CliResult extracted = box.run({"x", "odd.rar", "back"});
    EXPECT_EQ(extracted.exitStatus, 1) << extracted.err;
    EXPECT_TRUE(has(extracted.err, "odd\\x98.txt")) << extracted.err;
    EXPECT_EQ(box.read("back/plain.txt"), "plain");
    EXPECT_EQ(box.tree("back"), std::vector<std::string>{"plain.txt"});
}

}  // namespace

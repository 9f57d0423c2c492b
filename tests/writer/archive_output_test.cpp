// The new archive's file on this host (natively and under wine): written
// beside the target under a name of its own, put in the target's place
// whole, and gone without a trace when the run gives up.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive_output.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

class ArchiveOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter separates the folders of one process, and the random number those of runs
        // going on side by side.
        static int counter = 0;
        root = fs::temp_directory_path() /
               ("kelpack_output_" + std::to_string(std::random_device{}()) + "_" +
                std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // Runs after the test body has ended, so an output local to the body is already destroyed when
    // its folder goes.
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
};

TEST_F(ArchiveOutputTest, WritesBesideTheTargetAndPutsTheFileInItsPlace)
{
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        // The unnamed stream closes at the end of the statement, so the old text is on disk before
        // the output opens. It also replaces the "new" left by the first round.
        if (existing)
            std::ofstream(root / "out.rar") << "old archive";
        kelpack::ArchiveOutput output;
        std::string error;
        ASSERT_TRUE(output.open(root / "out.rar", error)) << error;
        const fs::path temporary = output.temporaryPath();
        EXPECT_EQ(temporary.parent_path(), root);
        // With a start position of 0, rfind can match only at the front, which makes this a prefix
        // test.
        EXPECT_EQ(temporary.filename().string().rfind("out.rar.kelpack-", 0), 0u);
        EXPECT_TRUE(fs::exists(temporary));
        if (existing) {
            EXPECT_EQ(contentOf(root / "out.rar"), "old archive");
        }
        ASSERT_TRUE(output.commit(bytes, error)) << error;
        EXPECT_EQ(contentOf(root / "out.rar"), "new");
        // One name in the folder shows that the temporary file is gone as well.
        EXPECT_EQ(namesIn(root), std::vector<std::string>{"out.rar"});
    }
}

TEST_F(ArchiveOutputTest, EachRunTakesANewTemporaryName)
{
    // Both outputs stay open for the same target, so the second has to choose its name while the
    // first one's file is still held.
    kelpack::ArchiveOutput first;
    kelpack::ArchiveOutput second;
    std::string error;
    ASSERT_TRUE(first.open(root / "out.rar", error)) << error;
    ASSERT_TRUE(second.open(root / "out.rar", error)) << error;
    EXPECT_NE(first.temporaryPath(), second.temporaryPath());
}

TEST_F(ArchiveOutputTest, GivingUpLeavesNoTraceAndTheOldArchiveAsItWas)
{
    std::ofstream(root / "out.rar") << "old archive";
    {
        // The inner scope destroys the output without a commit, and the checks after it see what
        // the destructor left behind.
        kelpack::ArchiveOutput output;
        std::string error;
        ASSERT_TRUE(output.open(root / "out.rar", error)) << error;
    }
    EXPECT_EQ(namesIn(root), std::vector<std::string>{"out.rar"});
    EXPECT_EQ(contentOf(root / "out.rar"), "old archive");
}

TEST_F(ArchiveOutputTest, RefusesAFolderAndAMissingFolder)
{
    fs::create_directories(root / "dir.rar");
    struct Case {
        fs::path target;
        const char* message;
    };
    const Case cases[] = {
        {root / "dir.rar", "folder"},
        {root / "missing" / "out.rar", "no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        kelpack::ArchiveOutput output;
        std::string error;
        EXPECT_FALSE(output.open(c.target, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The list also shows that the refused open did not create the "missing" folder.
    EXPECT_EQ(namesIn(root), std::vector<std::string>{"dir.rar"});
}

}  // namespace

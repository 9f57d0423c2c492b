// Gathering a tree on this host (natively and under wine): a file's bytes
// are taken only when they are the whole file, and a read-only file carries
// the DOS read-only attribute.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "source_file.h"
#include "source_tree.h"

namespace {

namespace fs = std::filesystem;

// Owns a new folder under the system's temporary directory for the length of one test; the
// destructor deletes it with everything the test put there.
class ScratchFolder {
public:
    // The random number keeps test processes running side by side apart, and the counter keeps
    // folders within one process apart.
    explicit ScratchFolder(const std::string& name)
        : root_(fs::temp_directory_path() / (name + "_" + std::to_string(std::random_device{}()) +
                                             "_" + std::to_string(counter_++)))
    {
        // Clears whatever an earlier run may have left under the same name. Both calls here throw
        // on failure, so a test does not go on without its folder.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        // A test may have taken write permission off a file, and Windows refuses to delete a
        // read-only file, so the owner's permissions are put back before the removal.
        for (const auto& item : fs::recursive_directory_iterator(root_, ec))
            fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

private:
    static inline int counter_ = 0;
    fs::path root_;
};

TEST(ReadWholeFile, TakesTheBytesOnlyWhenTheyAreTheSizeTheWalkSaw)
{
    ScratchFolder scratch("kelpack_read_whole");
    const fs::path file = scratch.root() / "five.txt";
    // The temporary stream closes at the end of this statement, so the five bytes are on file
    // before anything reads them.
    std::ofstream(file, std::ios::binary) << "hello";
    struct Case {
        std::uint64_t expected;
        bool whole;
        const char* problem;
    };
    // The file holds 5 bytes throughout; only the size claimed for it varies, once right, once too
    // small and once too large.
    const Case cases[] = {
        {5, true, ""},
        {3, false, "changed size since it was found (3 bytes, now 5 bytes)"},
        {9, false, "changed size since it was found (9 bytes, now 5 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::uint8_t> data;
        std::string problem;
        EXPECT_EQ(kelpack::readWholeFile(file, c.expected, data, problem), c.whole);
        EXPECT_EQ(problem, c.problem);
        // A refused file must leave no bytes behind, not even the part that would have fitted the
        // expected size.
        EXPECT_EQ(std::string(data.begin(), data.end()), c.whole ? "hello" : "");
    }
    std::vector<std::uint8_t> data;
    std::string problem;
    // The expected size is 0, yet a file that cannot be opened must not pass for an empty one.
    // Only the start of the message is compared, as the rest may differ between systems.
    EXPECT_FALSE(kelpack::readWholeFile(scratch.root() / "missing", 0, data, problem));
    EXPECT_EQ(problem.rfind("cannot open: ", 0), 0u) << problem;
}

#ifdef __linux__
// A status file of the kernel says it is empty and is not: reading stops
// at the end of the file, not at the size stat gave.
TEST(ReadWholeFile, FindsBytesPastTheSizeStatGave)
{
    std::vector<std::uint8_t> data;
    std::string problem;
    // The expected 0 agrees with what stat reports, so comparing sizes finds nothing wrong and
    // only reading on reveals the extra bytes.
    EXPECT_FALSE(kelpack::readWholeFile("/proc/self/status", 0, data, problem));
    EXPECT_EQ(problem, "grew while it was read (more than 0 bytes)");
}

// And a device file says a page and holds a few bytes: the bytes missing at
// the end are not made up.
TEST(ReadWholeFile, FindsTheEndBeforeTheSizeStatGave)
{
    const fs::path file = "/sys/devices/system/cpu/online";
    std::error_code ec;
    // The size is asked for here and passed on as the expected one, so the two agree and the
    // shortfall shows only during the read.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size == 0)
        GTEST_SKIP() << file << " is missing or has no size here";
    std::vector<std::uint8_t> data;
    std::string problem;
    EXPECT_FALSE(kelpack::readWholeFile(file, size, data, problem));
    EXPECT_EQ(
        problem.rfind("shrank while it was read (" + std::to_string(size) + " bytes expected, ", 0),
        0u)
        << problem;
}
#endif

TEST(PlanEntries, AReadOnlyFileCarriesTheAttributeAndAFolderItsTime)
{
    ScratchFolder scratch("kelpack_plan");
    const fs::path tree = scratch.root() / "tree";
    fs::create_directories(tree / "Docs");
    std::ofstream(tree / "Docs" / "fixed.txt") << "fixed";
    std::ofstream(tree / "notes.txt") << "notes";
    // All three write bits go, so that no class of user can still write to the file.
    fs::permissions(tree / "Docs" / "fixed.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(kelpack::isReadOnlyFile(tree / "Docs" / "fixed.txt"));
    EXPECT_FALSE(kelpack::isReadOnlyFile(tree / "notes.txt"));

    kelpack::SourcePlan plan;
    std::string error;
    ASSERT_TRUE(kelpack::planEntries({tree.string()}, {}, kelpack::NameCodePage(), plan, error))
        << error;
    EXPECT_TRUE(plan.skipped.empty());
    struct Expected {
        const char* name;
        bool directory;
        bool readOnly;
    };
    // Names start below the tree folder, which gets no entry of its own, and a folder comes before
    // what it holds.
    const Expected expected[] = {
        {"Docs", true, false}, {"Docs\\fixed.txt", false, true}, {"notes.txt", false, false}};
    // ASSERT, because the loop below indexes three entries and must not run on a shorter list.
    ASSERT_EQ(plan.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(plan.entries[i].input.name, expected[i].name);
        EXPECT_EQ(plan.entries[i].input.directory, expected[i].directory);
        EXPECT_EQ(plan.entries[i].input.readOnly, expected[i].readOnly);
    }
    // The folder's time is compared with a fresh lookup of the same path, so the test needs no
    // known time.
    EXPECT_EQ(plan.entries[0].input.dosTime, kelpack::dosTimeOf((tree / "Docs").string()));

    // The plan holds the descriptions and this second step returns them with the bytes, in the
    // same order: index 1 is still Docs\fixed.txt.
    const std::vector<pack::ArchiveInput> entries = kelpack::readPlannedEntries(plan);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::string(entries[1].data.begin(), entries[1].data.end()), "fixed");
    EXPECT_TRUE(entries[1].readOnly);
}

// What the reader would take for one name is skipped, naming the path that
// keeps it, on every host.
TEST(PlanEntries, TheSecondOfTwoNamesTheReaderCountsAsOneIsSkipped)
{
    ScratchFolder scratch("kelpack_plan_clash");
    const fs::path tree = scratch.root() / "tree";
    fs::create_directories(tree / "a");
    std::ofstream(tree / "a" / "b.txt") << "in a folder";
    std::ofstream(tree / "a_b.txt") << "beside it";
    kelpack::SourcePlan plan;
    std::string error;
    ASSERT_TRUE(kelpack::planEntries({tree.string()}, {}, kelpack::NameCodePage(), plan, error))
        << error;
    ASSERT_EQ(plan.skipped.size(), 1u);
    // Compared as paths rather than text, so the style of separator does not matter.
    EXPECT_EQ(fs::path(plan.skipped[0].path), tree / "a_b.txt");
    EXPECT_NE(plan.skipped[0].reason.find((tree / "a" / "b.txt").string()), std::string::npos)
        << plan.skipped[0].reason;
    // What remains is the folder a and the file inside it; the file beside it lost its place.
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_EQ(plan.entries[1].input.name, "a\\b.txt");
}

}  // namespace

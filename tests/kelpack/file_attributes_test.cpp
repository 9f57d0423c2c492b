// What x restores besides the bytes, on the host's own file system (under
// wine in the windows build): times of files and folders, the read-only
// attribute, and a read-only file replaced by a new one.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_attributes.h"
#include "file_writer.h"

namespace {

namespace fs = std::filesystem;
using kelpack::FileFinish;
using kelpack::PartialFile;

class FileAttributes : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() /
                ("kelpack-attributes-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const auto& item : fs::recursive_directory_iterator(root_, ec))
            fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    static bool writable(const fs::path& path)
    {
        return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
    }
    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::time_t secondsOf(const fs::path& path)
    {
        // Both the time set and the one read back go through the same
        // file-time clock, so that only whole seconds are compared.
        const auto written = fs::last_write_time(path);
        const auto now = fs::file_time_type::clock::now();
        return std::chrono::system_clock::to_time_t(
            std::chrono::system_clock::now() +
            std::chrono::duration_cast<std::chrono::system_clock::duration>(written - now));
    }
    fs::path root_;
};

TEST_F(FileAttributes, SetsTheTimeOfAFileAndOfAFolder)
{
    const fs::path folder = root_ / "folder";
    fs::create_directories(folder);
    const fs::path file = folder / "file.txt";
    std::ofstream(file) << "x";
    const std::time_t when = 1577836800;  // 2020-01-01 00:00:00 UTC
    ASSERT_TRUE(kelpack::setModificationTime(file, when));
    ASSERT_TRUE(kelpack::setModificationTime(folder, when + 3600));
    EXPECT_NEAR(static_cast<double>(secondsOf(file)), static_cast<double>(when), 1.0);
    EXPECT_NEAR(static_cast<double>(secondsOf(folder)), static_cast<double>(when + 3600), 1.0);
}

TEST_F(FileAttributes, AReadOnlyFileIsWrittenAndReplacedLikeAnyOther)
{
    const fs::path target = root_ / "target.txt";
    FileFinish readOnly;
    readOnly.readOnly = true;
    for (const char* text : {"first", "second, replacing a read-only file"}) {
        PartialFile file;
        std::string error;
        ASSERT_TRUE(file.open(target, error)) << error;
        const std::string bytes = text;
        file.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ASSERT_TRUE(file.commit(readOnly, error)) << error;
        EXPECT_EQ(contents(target), text);
        EXPECT_FALSE(writable(target));
    }
    // Nothing is left beside it.
    std::size_t files = 0;
    for (const auto& item : fs::directory_iterator(root_)) {
        (void)item;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(FileAttributes, AnAbandonedFileLeavesTheTargetAsItWas)
{
    const fs::path target = root_ / "kept.txt";
    std::ofstream(target) << "before";
    {
        PartialFile file;
        std::string error;
        ASSERT_TRUE(file.open(target, error)) << error;
        const std::uint8_t bytes[] = {'n', 'e', 'w'};
        file.write(bytes, sizeof bytes);
    }  // neither committed nor abandoned: the destructor abandons it
    EXPECT_EQ(contents(target), "before");
    std::size_t files = 0;
    for (const auto& item : fs::directory_iterator(root_)) {
        (void)item;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

}  // namespace

// Where kelpack a writes: only a missing or regular target is replaced (a
// link, a device, a folder are refused), an old archive keeps its mode, the
// temporary file is never one placed there in advance and never stays
// behind, not even when the run is ended by a signal, and a target that
// cannot be written is found before any file is read.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_entries.h"
#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using clitest::CliResult;
using clitest::namesStartingWith;
using clitest::Sandbox;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class AddOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(box.root() / "tree");
        box.write("tree/a.txt", "alpha");
        box.write("victim.txt", "must not change");
    }
    Sandbox box;
};

TEST_F(AddOutput, ReplacesOnlyARegularFileAndNothingThroughALink)
{
    struct Case {
        const char* title;
        void (*make)(const fs::path& root);
        const char* target;
        const char* message;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const fs::path& root) { fs::create_symlink("victim.txt", root / "link.rar"); },
         "link.rar", "a symbolic link"},
        {"a link to a missing file",
         [](const fs::path& root) { fs::create_symlink("nothing-yet", root / "link.rar"); },
         "link.rar", "a symbolic link"},
        {"a link to standard output",
         [](const fs::path& root) { fs::create_symlink("/dev/stdout", root / "link.rar"); },
         "link.rar", "a symbolic link"},
        {"a device", [](const fs::path&) {}, "/dev/null", "not a regular file"},
        {"a named pipe",
         [](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "pipe.rar").c_str(), 0644), 0); },
         "pipe.rar", "not a regular file"},
        {"a folder", [](const fs::path& root) { fs::create_directories(root / "dir.rar"); },
         "dir.rar", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.make(box.root());
        const std::string target = c.target;
        const CliResult r = box.run({"a", target, "tree"});
        EXPECT_EQ(r.exitStatus, 2) << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_TRUE(has(r.err, target)) << r.err;
        EXPECT_EQ(box.read("victim.txt"), "must not change");
        const fs::path where = target[0] == '/' ? fs::path(target).parent_path() : box.root();
        const std::string name = fs::path(target).filename().string();
        EXPECT_TRUE(namesStartingWith(where, name + ".kelpack").empty());
        if (target[0] != '/') {
            std::error_code ec;
            EXPECT_TRUE(fs::is_symlink(box.root() / target, ec) ||
                        fs::is_fifo(box.root() / target, ec) ||
                        fs::is_directory(box.root() / target, ec))
                << "the target was replaced";
            fs::remove_all(box.root() / target);
        }
    }
}

// The name the temporary file once had, planted as a link: a fixed name
// would have let anyone who can write the folder overwrite the link's
// target with the archive.
TEST_F(AddOutput, ALinkAtTheOldTemporaryNameIsNeverWrittenThrough)
{
    fs::create_symlink("victim.txt", box.root() / "out.rar.kelpack-tmp");
    const CliResult r = box.run({"a", "out.rar", "tree"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(box.read("victim.txt"), "must not change");
    EXPECT_EQ(namesStartingWith(box.root(), "out.rar"),
              (std::vector<std::string>{"out.rar", "out.rar.kelpack-tmp"}));
    EXPECT_EQ(box.run({"t", "out.rar"}).exitStatus, 0);
}

// Written into the tree it packs, the archive takes in neither itself, nor
// the old archive it replaces, nor its own temporary file.
TEST_F(AddOutput, AnArchiveInsideTheTreeLeavesItselfOut)
{
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        if (existing)
            box.write("tree/out.rar", "old archive");
        const CliResult r = box.run({"a", "tree/out.rar", "tree"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        std::vector<std::string> names;
        for (const auto& entry : writer_test::listArchiveFile(box.path("tree/out.rar")))
            names.push_back(entry.name);
        EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
        EXPECT_EQ(namesStartingWith(box.root() / "tree", "out.rar"),
                  std::vector<std::string>{"out.rar"});
    }
}

TEST_F(AddOutput, AnArchiveItReplacesKeepsItsMode)
{
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        SCOPED_TRACE(mode);
        box.write("out.rar", "old archive");
        ASSERT_EQ(::chmod(box.path("out.rar").c_str(), mode), 0);
        const CliResult r = box.run({"a", "out.rar", "tree"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(box.path("out.rar").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(box.run({"t", "out.rar"}).exitStatus, 0);
        ::chmod(box.path("out.rar").c_str(), 0644);
    }
}

// The tree holds a dangling link: had the tree been walked before the
// target was checked, its warning would show.
TEST_F(AddOutput, AMissingFolderIsFoundBeforeTheTreeIsRead)
{
    fs::create_symlink("nowhere", box.root() / "tree" / "dangling");
    struct Case {
        const char* title;
        const char* target;
        const char* message;
    };
    const Case cases[] = {
        {"missing folder", "no/such/folder/out.rar", "no/such/folder: no such folder"},
        {"a file as the folder", "tree/a.txt/out.rar", "tree/a.txt: not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const CliResult r = box.run({"a", c.target, "tree"});
        EXPECT_EQ(r.exitStatus, 2) << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_FALSE(has(r.err, "dangling")) << r.err;
    }
}

TEST_F(AddOutput, AnUnwritableFolderIsFoundBeforeTheTreeIsRead)
{
    fs::create_symlink("nowhere", box.root() / "tree" / "dangling");
    fs::create_directories(box.root() / "locked");
    fs::permissions(box.root() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(box.path("locked").c_str(), W_OK) == 0) {
        fs::permissions(box.root() / "locked", fs::perms::owner_all);
        GTEST_SKIP() << "running as root: a folder of mode 500 is writable all the same";
    }
    const CliResult r = box.run({"a", "locked/out.rar", "tree"});
    fs::permissions(box.root() / "locked", fs::perms::owner_all);
    EXPECT_EQ(r.exitStatus, 2) << r.err;
    EXPECT_TRUE(has(r.err, "locked: cannot create the archive here")) << r.err;
    EXPECT_FALSE(has(r.err, "dangling")) << r.err;
}

TEST_F(AddOutput, AnEndingSignalRemovesTheTemporaryFileAndKeepsTheOldArchive)
{
    // Enough text to keep the slowest level busy for seconds.
    std::string text;
    std::uint32_t state = 7;
    while (text.size() < (4u << 20)) {
        state = state * 1103515245u + 12345u;
        text += "word" + std::to_string(state >> 20) + ((state >> 8) % 7 == 0 ? "\n" : " ");
    }
    box.write("tree/big.txt", text);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        box.write("out.rar", "old archive");
        const pid_t pid = box.start(box.root(), {"a", "-m5", "out.rar", "tree"});
        ASSERT_GT(pid, 0);
        bool started = false;
        for (int i = 0; i < 1000 && !started; ++i) {
            started = namesStartingWith(box.root(), "out.rar.kelpack-").size() == 1;
            if (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(started) << "no temporary file appeared";
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "it finished before the signal came";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(namesStartingWith(box.root(), "out.rar"), std::vector<std::string>{"out.rar"});
        EXPECT_EQ(box.read("out.rar"), "old archive");
    }
}

}  // namespace

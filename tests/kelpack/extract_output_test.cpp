// kelpack x writes each file to a new file of its own beside the target,
// and never leaves it behind, not even when a signal ends the run.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

// Names in `folder` that start with `prefix`.
std::vector<std::string> namesStartingWith(const fs::path& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

pid_t startKelpack(const fs::path& folder, const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv{const_cast<char*>(KELPACK_BINARY)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KELPACK_BINARY, argv.data());
        ::_exit(127);
    }
    return pid;
}

TEST(ExtractOutput, AnEndingSignalLeavesNoPartFileBehind)
{
    Sandbox box;
    // Large enough that writing it out takes a while after the file appears.
    const Bytes big(std::size_t{256} << 20, 0x5A);
    ASSERT_TRUE(ArchiveBuilder().storedFile("big.bin", big).saveTo(box.path("big.rar")));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove_all(box.root() / "out");
        const pid_t pid = startKelpack(box.root(), {"x", "big.rar", "out"});
        ASSERT_GT(pid, 0);
        bool started = false;
        for (int i = 0; i < 20000 && !started; ++i) {
            started = !namesStartingWith(box.root() / "out", "big.bin.kelpack-").empty();
            if (!started)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(started) << "no part file appeared";
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (!WIFSIGNALED(status))
            GTEST_SKIP() << "the extraction finished before the signal came";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(namesStartingWith(box.root() / "out", "big.bin").empty());
    }
}

}  // namespace

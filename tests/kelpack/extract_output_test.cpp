// kelpack x writes each file to a new file of its own beside the target,
// and never leaves it behind, not even when a signal ends the run.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using clitest::namesStartingWith;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

TEST(ExtractOutput, AnEndingSignalLeavesNoPartFileBehind)
{
    Sandbox box;
    // Large enough that writing it out takes a while after the file appears.
    const Bytes big(std::size_t{256} << 20, 0x5A);
    ASSERT_TRUE(ArchiveBuilder().storedFile("big.bin", big).saveTo(box.path("big.rar")));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove_all(box.root() / "out");
        const pid_t pid = box.start(box.root(), {"x", "big.rar", "out"});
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

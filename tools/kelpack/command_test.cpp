// kelpack t [-p[PASSWORD]] ARCHIVE: decodes every entry in one pass over
// the archive and checks it against its CRC-32, writing nothing.

#include <cstdio>

#include "archive/solid_walk.h"
#include "command_options.h"
#include "commands.h"
#include "entry_format.h"
#include "entry_problem.h"
#include "open_archive.h"
#include "progress.h"
#include "walk_failure.h"

namespace kelpack {

namespace {

const char kTestUsage[] = "kelpack t [-p[PASSWORD]] [-cpN] ARCHIVE";

// Every file's bytes are taken in pieces and let go at once: only the CRC
// check at the end of the entry counts.
class TestVisitor : public EntryVisitor {
public:
    // The archive, reporter and meter are held by reference and must outlive the visitor;
    // testCommand declares them before it.
    TestVisitor(OpenedArchive& archive, Reporter& reporter, ProgressMeter& progress,
                bool havePassword)
        : archive_(archive), reporter_(reporter), progress_(progress), havePassword_(havePassword)
    {}

    EntryChoice choose(const WalkedEntry& entry) override
    {
        // Done here as well as in takePiece, since an entry that brings no pieces, such as a
        // directory, would not get there.
        archive_.file.releaseBefore(archive_.source.offset);
        // Starts come from the sizes in the headers, not from the bytes received. With entries of
        // 100 and 50 bytes the second starts at 100, even if the first broke off after 30.
        entryStart_ = nextEntryStart_;
        nextEntryStart_ += entry.header.unpSize;
        streamed_ = 0;
        progress_.update(entryStart_);
        // A directory has no data to check.
        return entry.isDirectory() ? EntryChoice::Skip : EntryChoice::Stream;
    }

    void takePiece(const WalkedEntry&, const std::uint8_t*, std::uint32_t size) override
    {
        streamed_ += size;
        // For an entry that starts at 100, pieces of 20 and 30 bytes move the meter to 120 and
        // then 150.
        progress_.update(entryStart_ + streamed_);
        archive_.file.releaseBefore(archive_.source.offset);
    }

    // Returns true after a failure too, so that the walk goes on and the remaining entries are
    // still tested.
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t*,
                 std::uint32_t) override
    {
        // Counted before the status is looked at, so tested_ includes the failed entries and can
        // serve as the total in the summary.
        ++tested_;
        if (status != EntryStatus::Ok) {
            ++failed_;
            reporter_.entryMessage(entry.name,
                                   describeEntryProblem(status, entry.header, havePassword_));
            reporter_.fail(exitStatusFor(status));
        }
        return true;
    }

    int tested() const { return tested_; }
    int failed() const { return failed_; }

private:
    OpenedArchive& archive_;
    Reporter& reporter_;
    ProgressMeter& progress_;
    bool havePassword_;
    std::uint64_t entryStart_ = 0;
    std::uint64_t nextEntryStart_ = 0;
    std::uint64_t streamed_ = 0;
    int tested_ = 0;
    int failed_ = 0;
};

}  // namespace

int testCommand(int argc, char** argv)
{
    CommandArgs args;
    if (!prepareCommand(kTestUsage, argc, argv, true, {1, 1}, args))
        return kExitUsageOrIo;

    const std::string shownName = archiveDisplayName(args.operands[0]);
    Reporter reporter(shownName, args.codePage);
    OpenedArchive archive;
    if (!openArchive(args.operands[0], reporter, archive))
        return reporter.exitStatus();

    ProgressMeter progress("testing " + shownName, archive.listing.totalUnpacked());
    reporter.attachProgress(&progress);
    TestVisitor visitor(archive, reporter, progress, !args.password.empty());
    const WalkResult result =
        walkArchive(archive.source, args.password.c_str(), visitor, unpackEntry, kHeaderChecks);
    progress.clear();
    // Both reports come before the summary, whose wording depends on the exit status they may
    // still change.
    reportWalkFailure(result, reporter);
    reportHeaderDamage(archive.listing, reporter);

    const char* path = shownName.c_str();
    const std::string tested = countOf(visitor.tested(), "file", "files");
    // A bad status with no failed entry means the trouble lies in the walk or the headers, not in
    // a file's data. Once an entry has failed, only the count is shown: with five tested and two
    // bad, "2 of 5 files failed".
    if (reporter.exitStatus() == kExitOk)
        std::printf("%s: all %s OK\n", path, tested.c_str());
    else if (visitor.failed() == 0)
        std::printf("%s: %s OK, but the archive is damaged\n", path, tested.c_str());
    else
        std::printf("%s: %d of %s failed\n", path, visitor.failed(), tested.c_str());
    return reporter.exitStatus();
}

}  // namespace kelpack

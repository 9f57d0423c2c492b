// kelpack p [-p[PASSWORD]] ARCHIVE NAME: writes one entry's bytes to
// standard output. NAME is matched as the extraction by name matches it:
// '\' and '/' alike, ASCII letters in either case, the first match wins.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/extract.h"
#include "archive/solid_walk.h"
#include "command_options.h"
#include "commands.h"
#include "console_io.h"
#include "entry_format.h"
#include "entry_problem.h"
#include "open_archive.h"
#include "progress.h"
#include "walk_failure.h"

namespace kelpack {

namespace {

const char kPrintUsage[] = "kelpack p [-p[PASSWORD]] [-cpN] ARCHIVE NAME";

class PrintVisitor : public EntryVisitor {
public:
    PrintVisitor(const std::string& wantedName, Reporter& reporter, ProgressMeter& progress,
                 bool havePassword)
        // Stored names are cut to 259 bytes, and the extraction cuts the
        // wanted name alike, so that a long name still finds its entry.
        : wantedName_(wantedName.substr(0, rar::kMaxNameLength)), reporter_(reporter),
          progress_(progress), havePassword_(havePassword)
    {}

    EntryChoice choose(const WalkedEntry& entry) override
    {
        progress_.update(bytesBefore_);
        bytesBefore_ += entry.header.unpSize;
        if (compareEntryNames(wantedName_.c_str(), entry.name) != 0)
            return EntryChoice::Skip;
        found_ = true;
        if (entry.isDirectory()) {
            reporter_.entryMessage(entry.name, "is a directory; it has no data to print");
            reporter_.fail(kExitUsageOrIo);
            return EntryChoice::Stop;
        }
        return EntryChoice::Extract;
    }

    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        if (status != EntryStatus::Ok) {
            reporter_.entryMessage(entry.name,
                                   describeEntryProblem(status, entry.header, havePassword_));
            reporter_.fail(exitStatusFor(status));
            return false;
        }
        progress_.clear();
        setStdoutBinary();
        const bool written = size == 0 || std::fwrite(data, 1, size, stdout) == size;
        if (std::fflush(stdout) != 0 || !written) {
            reporter_.entryMessage(entry.name, std::string("cannot write to standard output: ") +
                                                   std::strerror(errno));
            reporter_.fail(kExitUsageOrIo);
        }
        return false;  // the first match is the only one printed
    }

    bool found() const { return found_; }

private:
    std::string wantedName_;
    Reporter& reporter_;
    ProgressMeter& progress_;
    bool havePassword_;
    std::uint64_t bytesBefore_ = 0;
    bool found_ = false;
};

}  // namespace

int printCommand(int argc, char** argv)
{
    CommandArgs args;
    if (!prepareCommand(kPrintUsage, argc, argv, true, {2, 2}, args))
        return kExitUsageOrIo;
    const std::string& archivePath = args.operands[0];
    const std::string shownName = archiveDisplayName(archivePath);
    Reporter reporter(shownName, args.codePage);
    // The name as the archive stores it: its bytes in the code page.
    std::string wantedName;
    if (!args.codePage.encode(args.operands[1], wantedName)) {
        reporter.archiveMessage(printableName(args.operands[1]) +
                                ": no such entry in the archive (code page " +
                                std::to_string(args.codePage.number()) + " cannot hold the name)");
        return kExitUsageOrIo;
    }
    OpenedArchive archive;
    if (!openArchive(archivePath, reporter, archive))
        return reporter.exitStatus();

    ProgressMeter progress("reading " + shownName, archive.listing.totalUnpacked());
    reporter.attachProgress(&progress);
    PrintVisitor visitor(wantedName, reporter, progress, !args.password.empty());
    const WalkResult result =
        walkArchive(archive.source, args.password.c_str(), visitor, unpackEntry, kHeaderChecks);
    progress.clear();
    reportWalkFailure(result, reporter);
    if (!visitor.found()) {
        reportHeaderDamage(archive.listing, reporter);
        // Behind damaged headers the entry may well be there: a data error.
        if (archive.listing.end == ChainEnd::Damaged) {
            reporter.entryMessage(wantedName, "not found in the part of the archive before the "
                                              "damage");
        } else {
            reporter.entryMessage(wantedName, "no such entry in the archive");
            reporter.fail(kExitUsageOrIo);
        }
    }
    return reporter.exitStatus();
}

}  // namespace kelpack

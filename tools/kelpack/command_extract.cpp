// kelpack x [-p[PASSWORD]] ARCHIVE [DESTDIR]: writes every entry below
// DESTDIR in one pass over the archive. An entry that cannot be read or
// whose name would leave DESTDIR is reported and left out; the others are
// still extracted, and the exit status tells that something failed.

#include <cstdio>
#include <filesystem>

#include "archive/solid_walk.h"
#include "command_options.h"
#include "commands.h"
#include "dos_time.h"
#include "entry_format.h"
#include "entry_problem.h"
#include "file_writer.h"
#include "host_path.h"
#include "open_archive.h"
#include "progress.h"
#include "safe_path.h"
#include "walk_failure.h"

namespace kelpack {

namespace fs = std::filesystem;

namespace {

const char kExtractUsage[] = "kelpack x [-p[PASSWORD]] ARCHIVE [DESTDIR]";

class ExtractVisitor : public EntryVisitor {
public:
    ExtractVisitor(const fs::path& destination, Reporter& reporter, ProgressMeter& progress,
                   bool havePassword)
        : destination_(destination), reporter_(reporter), progress_(progress),
          havePassword_(havePassword)
    {}

    EntryChoice choose(const WalkedEntry& entry) override
    {
        progress_.update(bytesBefore_);
        bytesBefore_ += entry.header.unpSize;

        const EntryPath path = checkEntryPath(entry.name);
        if (!path.safe) {
            reporter_.entryMessage(entry.name, "refused, not written: " + path.reason +
                                                   " would place it outside the destination");
            reporter_.fail(kExitDataError);
            return EntryChoice::Skip;
        }
        target_ = pathBelow(destination_, path.parts);
        if (entry.isDirectory()) {
            if (makeDirectory(entry, target_))
                ++directories_;
            return EntryChoice::Skip;
        }
        return EntryChoice::Extract;
    }

    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        if (status != EntryStatus::Ok) {
            reporter_.entryMessage(entry.name,
                                   describeEntryProblem(status, entry.header, havePassword_) +
                                       "; not written");
            reporter_.fail(exitStatusFor(status));
            return true;
        }
        // An archive need not list a file's directories. They are made only
        // now, so that an entry that fails leaves no empty directory behind.
        if (!makeDirectory(entry, target_.parent_path()))
            return true;
        FileContents contents{data, size, false, 0};
        contents.hasTime = dosTimeToTimeT(entry.header.fileTime, contents.time);
        std::string error;
        if (!writeFileReplacing(target_, contents, error)) {
            reporter_.entryMessage(entry.name, error);
            reporter_.fail(kExitUsageOrIo);
            return true;
        }
        ++files_;
        return true;
    }

    int files() const { return files_; }
    int directories() const { return directories_; }

private:
    bool makeDirectory(const WalkedEntry& entry, const fs::path& directory)
    {
        std::error_code ec;
        fs::create_directories(directory, ec);
        if (!ec)
            return true;
        reporter_.entryMessage(entry.name, "cannot create the directory " + directory.u8string() +
                                               ": " + ec.message());
        reporter_.fail(kExitUsageOrIo);
        return false;
    }

    fs::path destination_;
    Reporter& reporter_;
    ProgressMeter& progress_;
    bool havePassword_;
    fs::path target_;  // where the entry being delivered goes
    std::uint64_t bytesBefore_ = 0;
    int files_ = 0;
    int directories_ = 0;
};

}  // namespace

int extractCommand(int argc, char** argv)
{
    CommandArgs args;
    if (!prepareCommand(kExtractUsage, argc, argv, true, {1, 2}, args))
        return kExitUsageOrIo;
    const std::string& archivePath = args.operands[0];
    const std::string destinationText = args.operands.size() > 1 ? args.operands[1] : ".";

    Reporter reporter(archivePath);
    OpenedArchive archive;
    if (!openArchive(archivePath, reporter, archive))
        return reporter.exitStatus();

    const fs::path destination = hostPath(destinationText);
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec || !fs::is_directory(destination)) {
        reporter.archiveMessage("cannot use the destination " + destinationText + ": " +
                                (ec ? ec.message() : std::string("not a directory")));
        return kExitUsageOrIo;
    }

    ProgressMeter progress("extracting " + archivePath, archive.listing.totalUnpacked());
    reporter.attachProgress(&progress);
    ExtractVisitor visitor(destination, reporter, progress, !args.password.empty());
    const WalkResult result =
        walkArchive(archive.source, args.password.c_str(), visitor, unpackEntry, kHeaderChecks);
    progress.clear();
    reportWalkFailure(result, reporter);
    reportHeaderDamage(archive.listing, reporter);

    std::printf("%s: %s and %s extracted to %s%s\n", archivePath.c_str(),
                countOf(visitor.files(), "file", "files").c_str(),
                countOf(visitor.directories(), "directory", "directories").c_str(),
                destinationText.c_str(),
                reporter.exitStatus() == kExitOk ? "" : "; some entries failed");
    return reporter.exitStatus();
}

}  // namespace kelpack

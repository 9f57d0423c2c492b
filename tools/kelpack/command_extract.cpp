// kelpack x [-p[PASSWORD]] ARCHIVE [DESTDIR [NAME...]]: writes the entries
// below DESTDIR in one pass over the archive, every one or those the NAMEs
// select (entry_selection.h). Each file's bytes go to its file piece by
// piece as they are decoded. An entry that cannot be read or whose name
// would leave DESTDIR is reported and left out; the others are still
// extracted, and the exit status tells that something failed. Folder times
// and read-only attributes are set at the end, once nothing more is written
// into the folders.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "archive/solid_walk.h"
#include "command_options.h"
#include "commands.h"
#include "dos_time.h"
#include "entry_format.h"
#include "entry_problem.h"
#include "entry_selection.h"
#include "file_attributes.h"
#include "archive_name.h"
#include "file_writer.h"
#include "host_path.h"
#include "open_archive.h"
#include "progress.h"
#include "safe_path.h"
#include "walk_failure.h"

namespace kelpack {

namespace fs = std::filesystem;

namespace {

const char kExtractUsage[] = "kelpack x [-p[PASSWORD]] [-cpN] ARCHIVE [DESTDIR [NAME...]]";

// A folder entry's time and attribute, applied once the walk is over.
struct FolderFinish {
    fs::path path;
    std::string name;
    FileFinish finish;
};

FileFinish finishOf(const FileHeader& header)
{
    FileFinish finish;
    finish.hasTime = dosTimeToTimeT(header.fileTime, finish.time);
    finish.readOnly = (header.attributes & rar::kAttributeReadOnly) != 0;
    return finish;
}

class ExtractVisitor : public EntryVisitor {
public:
    ExtractVisitor(const fs::path& destination, const EntrySelection& selection,
                   OpenedArchive& archive, Reporter& reporter, ProgressMeter& progress,
                   bool havePassword, const NameCodePage& page)
        : destination_(destination), selection_(selection), archive_(archive), reporter_(reporter),
          progress_(progress), havePassword_(havePassword), page_(page)
    {}

    EntryChoice choose(const WalkedEntry& entry) override
    {
        archive_.file.releaseBefore(archive_.source.offset);
        entryStart_ = nextEntryStart_;
        nextEntryStart_ += entry.header.unpSize;
        streamed_ = 0;
        progress_.update(entryStart_);
        if (!selection_.selected(static_cast<std::size_t>(entry.index)))
            return EntryChoice::Skip;
        const EntryPath path = checkEntryPath(entry.name);
        if (!path.safe) {
            reporter_.entryMessage(entry.name, "refused, not written: " + path.reason);
            reporter_.fail(kExitDataError);
            return EntryChoice::Skip;
        }
        std::vector<std::string> hostParts;
        if (!hostPartsOf(path.parts, page_, hostParts)) {
            reporter_.entryMessage(entry.name, "refused, not written: its name holds a byte that "
                                               "code page " +
                                                   std::to_string(page_.number()) +
                                                   " leaves undefined (-cp chooses another page)");
            reporter_.fail(kExitDataError);
            return EntryChoice::Skip;
        }
        target_ = pathBelow(destination_, hostParts);
        if (entry.isDirectory()) {
            if (makeDirectory(entry, target_)) {
                ++directories_;
                folders_.push_back({target_, entry.name, finishOf(entry.header)});
            }
            return EntryChoice::Skip;
        }
        // An archive need not list a file's folders. They are made now, for
        // the pieces to come, and taken away again if the entry fails.
        firstMade_ = firstMissingFolder(target_.parent_path());
        if (!makeDirectory(entry, target_.parent_path()))
            return EntryChoice::Skip;
        std::string error;
        if (!file_.open(target_, error)) {
            reporter_.entryMessage(entry.name, error);
            reporter_.fail(kExitUsageOrIo);
            removeFoldersMade();
            return EntryChoice::Skip;
        }
        return EntryChoice::Stream;
    }

    void takePiece(const WalkedEntry&, const std::uint8_t* data, std::uint32_t size) override
    {
        file_.write(data, size);
        streamed_ += size;
        progress_.update(entryStart_ + streamed_);
        archive_.file.releaseBefore(archive_.source.offset);
    }

    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t*,
                 std::uint32_t) override
    {
        if (status != EntryStatus::Ok) {
            file_.abandon();
            removeFoldersMade();
            reporter_.entryMessage(entry.name,
                                   describeEntryProblem(status, entry.header, havePassword_) +
                                       "; not written");
            reporter_.fail(exitStatusFor(status));
            return true;
        }
        std::string error;
        if (!file_.commit(finishOf(entry.header), error)) {
            removeFoldersMade();
            reporter_.entryMessage(entry.name, error);
            reporter_.fail(kExitUsageOrIo);
            return true;
        }
        ++files_;
        return true;
    }

    // Folder times (and read-only folders) last: writing into a folder
    // changes its time, and a folder without write bits takes no files.
    // The deepest first, so that no folder is shut before those inside it.
    void finishFolders()
    {
        std::stable_sort(folders_.begin(), folders_.end(),
                         [](const FolderFinish& a, const FolderFinish& b) {
                             return a.path.native().size() > b.path.native().size();
                         });
        for (const FolderFinish& folder : folders_) {
            if (folder.finish.hasTime && !setModificationTime(folder.path, folder.finish.time)) {
                reporter_.entryMessage(folder.name, "cannot set the folder's time");
                reporter_.fail(kExitUsageOrIo);
            }
            if (folder.finish.readOnly && !makeReadOnly(folder.path)) {
                reporter_.entryMessage(folder.name, "cannot make the folder read-only");
                reporter_.fail(kExitUsageOrIo);
            }
        }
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

    // The outermost folder on the way to `directory` that is not there yet;
    // empty when all are.
    static fs::path firstMissingFolder(const fs::path& directory)
    {
        fs::path missing;
        std::error_code ec;
        for (fs::path at = directory; !at.empty() && !fs::exists(fs::symlink_status(at, ec));
             at = at.parent_path()) {
            missing = at;
            if (at == at.parent_path())
                break;
        }
        return missing;
    }

    // The folders made for a file that then failed, as long as they are
    // empty: a failed entry leaves no trace.
    void removeFoldersMade()
    {
        if (firstMade_.empty())
            return;
        std::error_code ec;
        for (fs::path at = target_.parent_path(); !at.empty(); at = at.parent_path()) {
            if (!fs::remove(at, ec) || at == firstMade_)
                break;
        }
        firstMade_.clear();
    }

    fs::path destination_;
    const EntrySelection& selection_;
    OpenedArchive& archive_;
    Reporter& reporter_;
    ProgressMeter& progress_;
    bool havePassword_;
    NameCodePage page_;
    fs::path target_;     // where the entry being read goes
    fs::path firstMade_;  // the first of the folders made for it
    PartialFile file_;
    std::vector<FolderFinish> folders_;
    // Unpacked bytes before the entry being read, and of it so far.
    std::uint64_t entryStart_ = 0;
    std::uint64_t nextEntryStart_ = 0;
    std::uint64_t streamed_ = 0;
    int files_ = 0;
    int directories_ = 0;
};

}  // namespace

int extractCommand(int argc, char** argv)
{
    CommandArgs args;
    if (!prepareCommand(kExtractUsage, argc, argv, true,
                        {1, std::numeric_limits<std::size_t>::max()}, args))
        return kExitUsageOrIo;
    const std::string& archivePath = args.operands[0];
    const std::string destinationText = args.operands.size() > 1 ? args.operands[1] : ".";
    // The patterns as the archive's names are stored: in the code page. One
    // the page cannot hold matches no entry.
    std::vector<std::string> patterns;
    std::vector<std::string> patternsOutsideThePage;
    for (std::size_t i = 2; i < args.operands.size(); ++i) {
        std::string pattern;
        if (args.codePage.encode(args.operands[i], pattern))
            patterns.push_back(pattern);
        else
            patternsOutsideThePage.push_back(args.operands[i]);
    }
    const std::string shownName = archiveDisplayName(archivePath);

    Reporter reporter(shownName, args.codePage);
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
    for (const std::string& pattern : patternsOutsideThePage) {
        reporter.archiveMessage(printableName(pattern) +
                                ": no entry matches this name (code page " +
                                std::to_string(args.codePage.number()) + " cannot hold it)");
        reporter.fail(kExitDataError);
    }
    // Names were given and none can match: nothing to extract (no pattern
    // at all would mean every entry).
    if (patterns.empty() && !patternsOutsideThePage.empty())
        return reporter.exitStatus();
    const EntrySelection selection(patterns, archive.listing.entries);

    ProgressMeter progress("extracting " + shownName, archive.listing.totalUnpacked());
    reporter.attachProgress(&progress);
    ExtractVisitor visitor(destination, selection, archive, reporter, progress,
                           !args.password.empty(), args.codePage);
    const WalkResult result =
        walkArchive(archive.source, args.password.c_str(), visitor, unpackEntry, kHeaderChecks);
    visitor.finishFolders();
    progress.clear();
    reportWalkFailure(result, reporter);
    reportHeaderDamage(archive.listing, reporter);
    for (const std::string& pattern : selection.unmatched()) {
        reporter.entryMessage(pattern, "no entry matches this name");
        reporter.fail(kExitDataError);
    }
    std::printf("%s: %s and %s extracted to %s%s\n", shownName.c_str(),
                countOf(visitor.files(), "file", "files").c_str(),
                countOf(visitor.directories(), "directory", "directories").c_str(),
                destinationText.c_str(),
                reporter.exitStatus() == kExitOk ? "" : "; some entries failed");
    return reporter.exitStatus();
}

}  // namespace kelpack

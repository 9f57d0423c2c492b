#include "install/entry_loop.h"

#include <cstring>

#include "archive/reader_state.h"
#include "archive/solid_walk.h"
#include "install/install_entry.h"
#include "wizard/setup_state.h"

namespace {

bool isDirectory(const ArchiveEntry& entry)
{
    return (entry.attributes & rar::kAttributeDirectory) != 0;
}

// Pairs the walk's entries with the listing's, one for one. The listing
// supplies what the run uses of an entry (its name and attributes), the
// walk supplies the bytes.
class InstallingVisitor : public EntryVisitor {
public:
    InstallingVisitor(ArchiveEntry* head, ProgressSteps& progress)
        : next_(head), progress_(progress)
    {}

    EntryChoice choose(const WalkedEntry& walked) override
    {
        // The previous entry is finished only now: in a solid archive the
        // walk decodes a skipped entry after choose() has returned. Its step
        // comes after that work, and a Cancel that its message pump handles
        // stops the loop before this entry, as it would between extractions.
        finishPendingStep();
        if (setupState.aborted)
            return EntryChoice::Stop;
        // Both read the same header chain, so they stay in step; should they
        // not, the rest of the listing goes by name (see installListedEntries).
        if (next_ == nullptr || std::strcmp(next_->name, walked.name) != 0)
            return EntryChoice::Stop;
        const ArchiveEntry& entry = *next_;
        next_ = entry.next;

        switch (prepareEntry(isDirectory(entry), entry.name, path_)) {
        case EntryStep::Done: pendingStep_ = true; return EntryChoice::Skip;
        case EntryStep::StopRun: failed_ = true; return EntryChoice::Stop;
        case EntryStep::NeedsBytes: break;
        }
        return EntryChoice::Extract;
    }

    bool deliver(const WalkedEntry&, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        if (finishFileEntry(path_, status == EntryStatus::Ok, data, size) == RunStep::Stop) {
            failed_ = true;
            return false;
        }
        progress_.step();
        return true;
    }

    void finishPendingStep()
    {
        if (pendingStep_) {
            pendingStep_ = false;
            progress_.step();
        }
    }

    bool failed() const { return failed_; }
    ArchiveEntry* unvisited() const { return next_; }

private:
    ArchiveEntry* next_;
    ProgressSteps& progress_;
    EntryPath path_{};
    bool pendingStep_ = false;
    bool failed_ = false;
};

}  // namespace

RunStep installListedEntries(ArchiveEntry* head, ProgressSteps& progress)
{
    if (head == nullptr)
        return RunStep::GoOn;  // no archive, or nothing in it
    InstallingVisitor visitor(head, progress);
    walkArchive(archiveSource, nullptr, visitor);
    if (visitor.failed())
        return RunStep::Stop;
    visitor.finishPendingStep();

    // Entries that the walk did not reach although the listing holds them:
    // the walk could not start (no memory for its window) or lost step with
    // the listing. They go one by one by name, exactly as a walk-less run
    // would take them; for a walk that stopped on `aborted` the test below
    // ends the loop at once.
    for (ArchiveEntry* entry = visitor.unvisited(); entry != nullptr; entry = entry->next) {
        if (setupState.aborted)
            break;
        if (installEntry(isDirectory(*entry), entry->name) == RunStep::Stop)
            return RunStep::Stop;
        progress.step();
    }
    return RunStep::GoOn;
}

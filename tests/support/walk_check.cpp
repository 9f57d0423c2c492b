/*
 * Runs the archive walker over an in-memory archive and reports, as text, where its results
 * disagree with each other or with extraction by name. A visitor collects one record for each
 * delivery. The comparison first sets a whole-buffer walk against a piecewise one, then takes the
 * whole-buffer records as the reference for extractEntry and for walks restricted to a single
 * entry. Differences accumulate in one string, so a mismatch doesn't stop the later checks.
 */
#include "support/walk_check.h"

#include <cstdlib>
#include <sstream>

#include "archive/extract.h"
#include "support/archive_builder.h"

namespace testsupport {

namespace {

// Visitor that turns deliveries into records. A negative `only` selects every entry, otherwise
// just the entry with that index; `inPieces` asks for streaming instead of one buffer.
class Recorder : public EntryVisitor {
public:
    explicit Recorder(int only = -1, bool inPieces = false) : only_(only), inPieces_(inPieces) {}
    EntryChoice choose(const WalkedEntry& entry) override
    {
        if (only_ >= 0 && entry.index != only_)
            return EntryChoice::Skip;
        // Pieces belong to one entry at a time; without this, bytes left from the entry before
        // would be counted into this one.
        pieces_.clear();
        return inPieces_ ? EntryChoice::Stream : EntryChoice::Extract;
    }
    void takePiece(const WalkedEntry&, const std::uint8_t* data, std::uint32_t size) override
    {
        pieces_.insert(pieces_.end(), data, data + size);
    }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        WalkedRecord record{entry.name, status, {}};
        if (inPieces_ && status == EntryStatus::Ok) {
            // The pieces must add up to the size the walk reports.
            record.data = pieces_;
            // A streamed entry must come with no buffer and with a size equal to the sum of its
            // pieces: 3 and 4 bytes need a size of 7. Otherwise the Ok becomes Unreachable, which
            // the comparison then sees as a differing status.
            if (data != nullptr || size != pieces_.size())
                record.status = EntryStatus::Unreachable;
        } else if (data != nullptr) {
            record.data.assign(data, data + size);
        }
        records.push_back(record);
        return true;
    }
    std::vector<WalkedRecord> records;

private:
    int only_;
    bool inPieces_;
    std::vector<std::uint8_t> pieces_;
};

WalkResult walk(const std::vector<std::uint8_t>& archive, Recorder& recorder)
{
    // The size is narrowed to 32 bits, so the archive has to be smaller than 4 GiB.
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    return walkArchive(source, nullptr, recorder);
}

std::string describe(bool ok, const std::vector<std::uint8_t>& data)
{
    std::ostringstream text;
    if (!ok)
        text << "failure";
    else
        text << data.size() << " bytes with CRC-32 " << std::hex << crc32(data) << std::dec;
    return text.str();
}

}  // namespace

WalkResult walkAll(const std::vector<std::uint8_t>& archive, std::vector<WalkedRecord>* records)
{
    Recorder recorder;
    const WalkResult result = walk(archive, recorder);
    if (records != nullptr)
        *records = recorder.records;
    return result;
}

std::string compareWalkWithExtraction(const std::vector<std::uint8_t>& archive)
{
    std::ostringstream problems;
    Recorder all;
    walk(archive, all);

    // Taken in pieces, every entry comes out as it does in one buffer.
    Recorder streamed(-1, true);
    walk(archive, streamed);
    if (streamed.records.size() != all.records.size())
        problems << "a walk taking the entries in pieces delivered " << streamed.records.size()
                 << " entries, one taking them whole " << all.records.size() << "\n";
    // Stops at the shorter list, as a difference in count has already been reported.
    for (std::size_t i = 0; i < all.records.size() && i < streamed.records.size(); ++i) {
        const WalkedRecord& whole = all.records[i];
        const WalkedRecord& pieces = streamed.records[i];
        if (whole.status != pieces.status || whole.data != pieces.data)
            problems << "entry " << i << " '" << whole.name << "': in pieces "
                     << describe(pieces.status == EntryStatus::Ok, pieces.data) << " ("
                     << describeEntryStatus(pieces.status) << "), whole "
                     << describe(whole.status == EntryStatus::Ok, whole.data) << " ("
                     << describeEntryStatus(whole.status) << ")\n";
    }

    for (std::size_t i = 0; i < all.records.size(); ++i) {
        const WalkedRecord& walked = all.records[i];
        bool first = true;
        // Extraction goes by name, so a later entry whose name compares equal to an earlier one is
        // skipped: with names a, b, a only indexes 0 and 1 go on.
        for (std::size_t j = 0; j < i; ++j)
            first =
                first && compareEntryNames(walked.name.c_str(), all.records[j].name.c_str()) != 0;
        if (!first)
            continue;

        ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
        std::uint8_t* output = nullptr;
        std::uint32_t size = 0xDEADBEEF;
        const bool ok = extractEntry(&output, &size, walked.name.c_str(), source, nullptr) == 1;
        std::vector<std::uint8_t> extracted;
        if (ok)
            extracted.assign(output, output + size);
        // The bytes were copied above, and on a failure that left the pointer null this does
        // nothing.
        std::free(output);

        const bool walkedOk = walked.status == EntryStatus::Ok;
        // Contents count only when both sides succeed; bytes delivered with a failed status are
        // ignored here.
        if (ok != walkedOk || (ok && extracted != walked.data))
            problems << "entry " << i << " '" << walked.name << "': walk gives "
                     << describe(walkedOk, walked.data) << " ("
                     << describeEntryStatus(walked.status) << "), extractEntry gives "
                     << describe(ok, extracted) << "\n";

        // The same entry extracted alone by the walk.
        Recorder alone(static_cast<int>(i));
        walk(archive, alone);
        // Skipped entries must not be delivered, so exactly one record is due; checking this first
        // also keeps records[0] below in range.
        if (alone.records.size() != 1) {
            problems << "entry " << i << ": a walk extracting only it delivered "
                     << alone.records.size() << " entries\n";
        } else if ((alone.records[0].status == EntryStatus::Ok) != ok ||
                   (ok && alone.records[0].data != extracted)) {
            problems << "entry " << i << " '" << walked.name << "': walk extracting only it gives "
                     << describe(alone.records[0].status == EntryStatus::Ok, alone.records[0].data)
                     << ", extractEntry gives " << describe(ok, extracted) << "\n";
        }
    }
    return problems.str();
}

}  // namespace testsupport

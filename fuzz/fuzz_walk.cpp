// The one-pass walk over arbitrary bytes. The last input byte steers the
// visitor: whether the seed password is given, which entries are skipped,
// where the walk is stopped; the byte before it whether the headers are held
// to their CRCs and the archive's end (kelpack's strict walk) and whether
// entries come in one buffer or in pieces as they are decoded. Every
// delivered entry must be CRC-correct at its full size, or come without
// data. When the visitor takes every entry, the walk and extraction by name
// must agree on each of the first entries: the same success, the same bytes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/extract.h"
#include "archive/solid_walk.h"
#include "harness.h"
#include "key_setup_cache.h"

using namespace fuzzsupport;

namespace {

constexpr int kCompareEntries = 4;

// The bytes of the entries taken, in pieces and whole, are copied into
// vectors kept from one input to the next: a fresh vector for each entry,
// grown piece by piece, is a new block of the sanitizer's allocator (and,
// past a few hundred kilobytes, fresh pages) every time. One that grew
// past kMostKeptBytes for an entry of a huge size is given back, emptied,
// for the next input.
constexpr std::size_t kMostKeptBytes = 16u << 20;

std::vector<std::uint8_t>& keptBytes(std::size_t index)
{
    static std::vector<std::vector<std::uint8_t>>* const kept =
        new std::vector<std::vector<std::uint8_t>>(kCompareEntries + 1);
    std::vector<std::uint8_t>& bytes = (*kept)[index];
    if (bytes.capacity() > kMostKeptBytes)
        std::vector<std::uint8_t>().swap(bytes);
    bytes.clear();
    return bytes;
}

struct Delivered {
    std::string name;
    EntryStatus status;
    std::vector<std::uint8_t>* bytes;  // null unless the entry came out Ok
};

class SteeredVisitor : public EntryVisitor {
public:
    SteeredVisitor(std::uint8_t steer, bool inPieces)
        : steer_(steer), inPieces_(inPieces), pieces_(keptBytes(kCompareEntries))
    {}

    bool takesAll() const { return (steer_ & 0x70) == 0; }

    EntryChoice choose(const WalkedEntry& entry) override
    {
        FUZZ_CHECK(entry.index == seen_);
        ++seen_;
        pieces_.clear();
        const EntryChoice take = inPieces_ ? EntryChoice::Stream : EntryChoice::Extract;
        if (takesAll())
            return take;
        if ((steer_ & 0x40) && entry.index == (steer_ & 7) + 1)
            return EntryChoice::Stop;
        if ((steer_ & 0x10) && ((steer_ >> (entry.index % 4)) & 1) == 0)
            return EntryChoice::Skip;
        return take;
    }

    void takePiece(const WalkedEntry& entry, const std::uint8_t* data, std::uint32_t size) override
    {
        FUZZ_CHECK(inPieces_);
        FUZZ_CHECK(data != nullptr && size > 0);
        pieces_.insert(pieces_.end(), data, data + size);
        FUZZ_CHECK(pieces_.size() <= entry.header.unpSize);
    }

    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        if (inPieces_) {
            FUZZ_CHECK(data == nullptr);
            if (status == EntryStatus::Ok) {
                FUZZ_CHECK(size == pieces_.size());
                FUZZ_CHECK(size == entry.header.unpSize);
                FUZZ_CHECK(crc32Of(pieces_.data(), size) == entry.header.fileCrc);
                data = pieces_.data();
            } else {
                FUZZ_CHECK(size == 0);
            }
        } else if (status == EntryStatus::Ok) {
            FUZZ_CHECK(data != nullptr);
            FUZZ_CHECK(size == entry.header.unpSize);
            FUZZ_CHECK(crc32Of(data, size) == entry.header.fileCrc);
        } else {
            FUZZ_CHECK(data == nullptr);
            FUZZ_CHECK(size == 0);
        }
        if (delivered.size() < kCompareEntries) {
            Delivered d{entry.name, status, nullptr};
            if (status == EntryStatus::Ok) {
                d.bytes = &keptBytes(delivered.size());
                d.bytes->assign(data, data + size);
            }
            delivered.push_back(std::move(d));
        }
        return !((steer_ & 0x20) && entry.index == ((steer_ >> 2) & 3));
    }

    std::vector<Delivered> delivered;

private:
    std::uint8_t steer_;
    bool inPieces_;
    std::vector<std::uint8_t>& pieces_;
    int seen_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    useGuardedOutput();
    useGuardedWindow();
    useKeptKeySetUps();
    GuardedBuffer archive(data, size);
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(size), 0};

    const std::uint8_t steer = size > 0 ? data[size - 1] : 0;
    const std::uint8_t form = size > 1 ? data[size - 2] : 0;
    const bool strict = (form & 1) != 0;
    const char* password = (steer & 0x80) ? nullptr : kSeedPassword;
    SteeredVisitor visitor(steer, (form & 2) != 0);
    forgetLastName();
    const WalkResult result = walkArchive(source, password, visitor, unpackEntry,
                                          strict ? HeaderChecks::Strict : HeaderChecks::Lenient);
    checkReaderReleased();
    // The strict walk may also refuse a main header that fails its CRC.
    if (strict)
        FUZZ_CHECK(result == WalkResult::NotAnArchive || hasArchiveStart(data, size));
    else
        FUZZ_CHECK((result == WalkResult::NotAnArchive) == !hasArchiveStart(data, size));
    if (!visitor.takesAll() || result != WalkResult::Completed)
        return 0;

    for (std::size_t i = 0; i < visitor.delivered.size(); ++i) {
        const Delivered& walked = visitor.delivered[i];
        bool shadowed = false;  // extraction by name finds the earlier entry
        for (std::size_t j = 0; j < i; ++j)
            shadowed = shadowed || compareEntryNames(walked.name.c_str(),
                                                     visitor.delivered[j].name.c_str()) == 0;
        if (shadowed)
            continue;
        std::uint8_t* output = nullptr;
        std::uint32_t outputSize = 0;
        forgetLastName();
        const int ok = extractEntry(&output, &outputSize, walked.name.c_str(), source, password);
        FUZZ_CHECK((ok == 1) == (walked.status == EntryStatus::Ok));
        if (ok) {
            FUZZ_CHECK(outputSize == walked.bytes->size());
            FUZZ_CHECK(std::equal(output, output + outputSize, walked.bytes->begin(),
                                  walked.bytes->end()));
            guardedRelease(output);
        }
        checkReaderReleased();
    }
    return 0;
}

// The archiver's round trip: whatever kelpack's writer makes of the input
// must read back identical. The first bytes choose the writer's options and
// how the rest is cut into files:
//
//   byte 0   bits 0-2: method (taken modulo 6: 0 stores, 1 to 5 pack);
//            bit 3: solid; bit 4: encrypted; bit 5: table changes at the
//            start of the next entry instead of the end of this one;
//            bit 6: add a directory; bit 7: add an empty file
//   byte 1   bits 0-2: file count - 1; bits 3-7: password length
//   then     the password (when encrypted; zero bytes become '0'), then
//            a 16-bit length for every file but the last, which takes the rest
//
// The archive is listed, walked and extracted by name; every file must come
// back byte for byte. With a password, walking without it must not hand out
// any file of 4 bytes or more that is not one byte value repeated (see the
// end of the target for why those may).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/extract.h"
#include "archive/listing.h"
#include "archive/solid_walk.h"
#include "pack/archive_writer.h"
#include "harness.h"
#include "key_setup_cache.h"

using namespace fuzzsupport;
using pack::ArchiveInput;

namespace {

class CollectVisitor : public EntryVisitor {
public:
    EntryChoice choose(const WalkedEntry&) override { return EntryChoice::Extract; }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        names.push_back(entry.name);
        statuses.push_back(status);
        contents.emplace_back(data, data == nullptr ? data : data + size);
        return true;
    }
    std::vector<std::string> names;
    std::vector<EntryStatus> statuses;
    std::vector<std::vector<std::uint8_t>> contents;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    useGuardedOutput();
    useGuardedWindow();
    useKeptKeySetUps();
    const std::uint8_t options = data[0];
    pack::WriterOptions writerOptions;
    writerOptions.method = (options & 7) % 6;
    writerOptions.solid = (options & 0x08) != 0;
    writerOptions.tablesAtEntryEnd = (options & 0x20) == 0;
    // The archive is the same on any number of threads (the writer's tests
    // hold it to that); one keeps an execution from starting a thread and a
    // match finder per core for a few bytes.
    writerOptions.threads = 1;
    const std::size_t fileCount = (data[1] & 7) + 1u;
    std::size_t at = 2;
    if (options & 0x10) {
        const std::size_t length = data[1] >> 3;
        for (std::size_t i = 0; i < length && at < size; ++i, ++at)
            writerOptions.password.push_back(data[at] != 0 ? static_cast<char>(data[at]) : '0');
    }

    std::vector<ArchiveInput> entries;
    if (options & 0x40) {
        ArchiveInput dir;
        dir.name = "Data";
        dir.directory = true;
        entries.push_back(dir);
    }
    if (options & 0x80) {
        ArchiveInput empty;
        empty.name = "Data\\empty.txt";
        entries.push_back(empty);
    }
    for (std::size_t i = 0; i < fileCount; ++i) {
        std::size_t length = size - at;
        if (i + 1 < fileCount && size - at >= 2) {
            const std::size_t wanted = data[at] | data[at + 1] << 8;
            at += 2;
            length = std::min(wanted, size - at);
        } else if (i + 1 < fileCount) {
            length = 0;
        }
        ArchiveInput file;
        file.name = (i % 2 ? "Data\\file" : "file") + std::to_string(i) + ".bin";
        file.data.assign(data + at, data + at + length);
        file.dosTime = 0x5A8C6000u + static_cast<std::uint32_t>(i);
        at += length;
        entries.push_back(std::move(file));
    }
    pack::orderEntries(entries);

    pack::WriterStats stats;
    const std::vector<std::uint8_t> bytes = pack::buildArchive(entries, writerOptions, stats);
    FUZZ_CHECK(bytes.size() <= 0xFFFFFFFFu);
    GuardedBuffer archive(bytes.data(), bytes.size());
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    const char* password =
        writerOptions.password.empty() ? nullptr : writerOptions.password.c_str();

    // The listing: every entry, in the written order.
    ArchiveEntry* head = nullptr;
    FUZZ_CHECK(listArchive(source, &head) == static_cast<int>(entries.size()));
    const ArchiveEntry* node = head;
    for (const ArchiveInput& e : entries) {
        FUZZ_CHECK(node != nullptr);
        FUZZ_CHECK(e.name == node->name);
        FUZZ_CHECK(node->unpSize == e.data.size());
        FUZZ_CHECK(((node->attributes & rar::kAttributeDirectory) != 0) == e.directory);
        node = node->next;
    }
    freeArchiveList(head);

    // The one-pass walk.
    CollectVisitor walked;
    FUZZ_CHECK(walkArchive(source, password, walked) == WalkResult::Completed);
    checkReaderReleased();
    FUZZ_CHECK(walked.names.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(walked.names[i] == entries[i].name);
        FUZZ_CHECK(walked.statuses[i] == EntryStatus::Ok);
        FUZZ_CHECK(walked.contents[i] == entries[i].data);
    }

    // Extraction by name, each entry on its own.
    for (const ArchiveInput& e : entries) {
        std::uint8_t* output = nullptr;
        std::uint32_t outputSize = 0;
        FUZZ_CHECK(extractEntry(&output, &outputSize, e.name.c_str(), source, password) == 1);
        FUZZ_CHECK(std::equal(output, output + outputSize, e.data.begin(), e.data.end()));
        guardedRelease(output);
        checkReaderReleased();
    }

    // Without the password nothing with data comes out, except by chance:
    // the entry's CRC-32 is the format's only check, and an entry of fewer
    // than 4 bytes decoded from its encrypted bytes as they are matches it
    // about once in 256 to the power of its size (a 1-byte entry after an
    // entry of a solid stream decoded the same way, once in a few thousand
    // runs). Nor does an entry that is one byte value over and over say
    // anything: garbled codes of a solid stream often copy a run out of the
    // window's cleared part or at distance 1 (five zero bytes came out so,
    // fuzz/findings/roundtrip/). What comes out then is the entry's own
    // bytes; any other entry would have to hit a 32-bit CRC.
    if (password != nullptr) {
        CollectVisitor blind;
        FUZZ_CHECK(walkArchive(source, nullptr, blind) == WalkResult::Completed);
        checkReaderReleased();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::vector<std::uint8_t>& d = entries[i].data;
            if (d.empty() || blind.statuses[i] != EntryStatus::Ok)
                continue;
            const bool oneValue =
                std::all_of(d.begin(), d.end(), [&](std::uint8_t b) { return b == d[0]; });
            FUZZ_CHECK(d.size() < 4 || oneValue);
            FUZZ_CHECK(blind.contents[i] == d);
        }
    }
    return 0;
}

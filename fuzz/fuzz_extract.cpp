// Extraction by name over arbitrary bytes. The names come from the listing
// (the first few distinct ones, and one that is not there). Every call either
// hands out exactly the entry's unpacked size with a matching CRC-32, or fails
// with no buffer and a zero counter; nothing is left allocated either way.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/crc32.h"
#include "archive/extract.h"
#include "archive/listing.h"
#include "format/block_layout.h"
#include "format/entry_name_rule.h"
#include "harness.h"
#include "key_setup_cache.h"

using namespace fuzzsupport;

namespace {

// Each extraction of a solid archive decodes every entry up to its own, so
// a few names cover the paths without making every input slow.
constexpr std::size_t kMaxNames = 4;

struct Listed {
    std::string name;
    std::string foldedName;  // as extraction by name matches it
    std::uint32_t unpSize;
    std::uint32_t fileCrc;
};

// The name as extraction by name matches it (format/entry_name_rule.h).
std::string folded(const std::string& name)
{
    std::string f = name;
    for (char& c : f)
        c = static_cast<char>(rar::foldEntryNameByte(static_cast<unsigned char>(c)));
    return f;
}

std::vector<Listed> listedEntries(ArchiveSource& source)
{
    std::vector<Listed> entries;
    ArchiveEntry* head = nullptr;
    forgetLastName();
    listArchive(source, &head);
    for (const ArchiveEntry* e = head; e != nullptr; e = e->next)
        entries.push_back({e->name, folded(e->name), e->unpSize, e->fileCrc});
    freeArchiveList(head);
    return entries;
}

// For every name of the listing, the first entry that goes by it: the one
// extraction by that name must find. Built once per input, as a damaged
// archive may list thousands of entries.
class FirstMatches {
public:
    explicit FirstMatches(const std::vector<Listed>& entries)
    {
        for (const Listed& e : entries)
            first_.emplace(e.foldedName, &e);
    }
    const Listed* find(const std::string& name) const { return findFolded(folded(name)); }
    const Listed* findFolded(const std::string& foldedName) const
    {
        const auto found = first_.find(foldedName);
        return found == first_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string, const Listed*> first_;
};

// Extraction by `asked`, which must find the entry that `name` (asked as
// the reader cuts it) finds.
void extractAndCheck(ArchiveSource& source, const FirstMatches& matches, const std::string& name,
                     const std::string& asked, const char* password)
{
    std::uint8_t* output = reinterpret_cast<std::uint8_t*>(&source);  // must be overwritten
    std::uint32_t outputSize = 0xA5A5A5A5u;
    forgetLastName();
    const int ok = extractEntry(&output, &outputSize, asked.c_str(), source, password);
    const Listed* expected = matches.find(name);
    if (ok) {
        FUZZ_CHECK(ok == 1);
        FUZZ_CHECK(expected != nullptr);
        FUZZ_CHECK(output != nullptr);
        FUZZ_CHECK(outputSize == expected->unpSize);
        FUZZ_CHECK(crc32Of(output, outputSize) == expected->fileCrc);
        guardedRelease(output);
    } else {
        FUZZ_CHECK(output == nullptr);
        FUZZ_CHECK(outputSize == 0);
    }
    checkReaderReleased();
}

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

    const std::vector<Listed> entries = listedEntries(source);
    const FirstMatches matches(entries);
    std::vector<std::string> names;
    for (const Listed& e : entries) {
        if (names.size() == kMaxNames)
            break;
        if (matches.findFolded(e.foldedName) == &e)
            names.push_back(e.name);
    }
    // The last byte picks whether the seed password is given, so both the
    // cipher path and the no-password path see every archive shape.
    const char* password = size > 0 && (data[size - 1] & 1) ? kSeedPassword : nullptr;
    for (const std::string& name : names)
        extractAndCheck(source, matches, name, name, password);
    // A name no entry has: the whole chain is walked (and decoded, in a
    // solid archive), and the call fails. It is longer than a name can be,
    // and extraction cuts it as the names in the archive are cut.
    const std::string absent = "\x01 not in the archive" + std::string(rar::kNameBufferSize, '-');
    const std::string cut = absent.substr(0, rar::kMaxNameLength);
    if (matches.find(cut) == nullptr)
        extractAndCheck(source, matches, cut, absent, password);
    return 0;
}

// The listing over arbitrary bytes: it must return the entries of the chain
// as far as it can be followed, leave the head alone for a rejected archive,
// and never read outside the archive.

#include <cstdint>
#include <cstring>

#include "archive/listing.h"
#include "harness.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    GuardedBuffer archive(data, size);
    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(size), 0};

    ArchiveEntry untouched{};
    ArchiveEntry* head = &untouched;
    const int count = listArchive(source, &head);
    FUZZ_CHECK(count >= 0);

    if (!hasArchiveStart(data, size)) {
        FUZZ_CHECK(count == 0);
        FUZZ_CHECK(head == &untouched);
        return 0;
    }
    FUZZ_CHECK(head != &untouched);
    int nodes = 0;
    for (const ArchiveEntry* e = head; e != nullptr; e = e->next) {
        ++nodes;
        FUZZ_CHECK(e->name != nullptr);
        FUZZ_CHECK(e->nameSize <= rar::kMaxNameLength);
        FUZZ_CHECK(std::strlen(e->name) <= e->nameSize);
    }
    FUZZ_CHECK(nodes == count);
    freeArchiveList(head);
    return 0;
}

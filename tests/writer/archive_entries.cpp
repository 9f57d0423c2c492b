/*
 * Reads a whole archive file into memory, has the reader build its linked entry list, and copies
 * that list into a vector the tests can search by name.
 */
#include "archive_entries.h"

#include <fstream>
#include <iterator>

#include "archive/listing.h"

namespace writer_test {

std::vector<ListedEntry> listArchiveFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::vector<ListedEntry> entries;
    if (bytes.empty())
        return entries;
    ArchiveSource source{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    ArchiveEntry* head = nullptr;
    if (listArchive(source, &head) == 0)
        return entries;
    for (const ArchiveEntry* e = head; e != nullptr; e = e->next)
        entries.push_back({e->name, e->attributes, e->fileTime, e->unpSize});
    // Each name already sits in its own std::string, so the result outlives the list.
    freeArchiveList(head);
    return entries;
}

// The pointer refers into `entries`, so that vector must outlive it unchanged.
const ListedEntry* findEntry(const std::vector<ListedEntry>& entries, const std::string& name)
{
    for (const ListedEntry& e : entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

}  // namespace writer_test

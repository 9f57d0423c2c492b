#pragma once
// The entries of an archive file as the project's reader lists them, for
// tests that look at what `kelpack a` recorded in the headers.

#include <cstdint>
#include <string>
#include <vector>

namespace writer_test {

struct ListedEntry {
    std::string name;
    std::uint32_t attributes = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t unpSize = 0;
};

// Empty when the file is missing or is not an archive.
std::vector<ListedEntry> listArchiveFile(const std::string& path);

// The entry called `name`, or null.
const ListedEntry* findEntry(const std::vector<ListedEntry>& entries, const std::string& name);

}  // namespace writer_test

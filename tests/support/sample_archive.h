#pragma once
// A small solid sample archive made with the test tools: two directories,
// then a packed LZ entry, a stored entry, a packed entry that refers back
// into the first one, a two-channel multimedia entry and a last LZ entry
// whose tables come from the end of the multimedia entry. Every entry is
// CRC-correct.

#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace testsupport {

struct SampleEntry {
    std::string name;
    bool directory;
    Bytes data;
};

// The entries in archive order, with their unpacked contents.
std::vector<SampleEntry> sampleEntries();

Bytes sampleArchive();

}  // namespace testsupport

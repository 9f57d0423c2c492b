#pragma once
// Holds the one-pass walk (walkArchive) to extraction by name (extractEntry):
// for the first entry of every name, the walk must deliver exactly the bytes
// that extractEntry returns, and fail exactly where extractEntry fails,
// whether the walk extracts every entry or only that one; and a walk that
// takes every entry in pieces (EntryChoice::Stream) must give the same
// statuses and bytes as one that takes them whole.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/solid_walk.h"

namespace testsupport {

struct WalkedRecord {
    std::string name;
    EntryStatus status;
    std::vector<std::uint8_t> data;
};

// Walks `archive` extracting every entry; fills `records` in archive order
// (when not null) and returns the walk's result.
WalkResult walkAll(const std::vector<std::uint8_t>& archive, std::vector<WalkedRecord>* records);

// Empty when the two paths agree on every entry, else one line per
// difference.
std::string compareWalkWithExtraction(const std::vector<std::uint8_t>& archive);

}  // namespace testsupport

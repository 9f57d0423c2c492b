#pragma once
// Reading a written archive back with the project's reader, both ways: by
// name with extractEntry for every entry, and in one pass with walkArchive.

#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace writer_test {

// Empty when every entry came back exactly and the headers say what they
// should; otherwise a description of the first difference.
std::string readBackProblems(const std::vector<pack::ArchiveInput>& ordered,
                             const std::vector<std::uint8_t>& archive, const char* password,
                             bool solid);

}  // namespace writer_test

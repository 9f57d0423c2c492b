#pragma once
// Small archives for the command-line tests, all of stored entries so that
// every byte of them is plain to see.

#include <cstdint>
#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace clitest {

// A stored entry with every field under the test's control.
testsupport::FileHeaderFields storedFields(const std::string& name, const testsupport::Bytes& data,
                                           std::uint16_t extraFlags = 0);

// A stored entry whose stored CRC-32 does not match its data.
testsupport::ArchiveBuilder& addDamagedFile(testsupport::ArchiveBuilder& builder,
                                            const std::string& name, const std::string& text);

// Lines of `text` that contain `needle`, split at runs of blanks; empty
// when there is no such line.
std::vector<std::string> tokensOfLineWith(const std::string& text, const std::string& needle);

bool contains(const std::string& text, const std::string& part);

}  // namespace clitest

#pragma once
// The columns of a listing line that need more than a number.

#include <cstdint>
#include <string>

namespace kelpack {

// Five positions for the Windows attributes read-only, hidden, system,
// directory, archive: "RHSDA", with '.' for each bit that is clear.
std::string formatAttributes(std::uint32_t attributes);

// "stored" for method '0', "m1" to "m5" for the compression levels
// '1' to '5', otherwise the byte in hex.
std::string formatMethod(std::uint8_t method);

// Packed size as a whole percentage of the unpacked size, rounded to
// nearest; "-" when there is nothing unpacked to compare with.
std::string formatRatio(std::uint64_t packed, std::uint64_t unpacked);

// An entry's name as it may go to a terminal: control bytes (0x00 to 0x1F
// and 0x7F) written as \xNN, so that a name cannot move the cursor, clear
// the screen or start a line of its own. Everything else stays as stored.
std::string printableName(const std::string& name);

// "1 file", "3 files": a count with its noun.
std::string countOf(std::uint64_t count, const char* singular, const char* plural);

}  // namespace kelpack

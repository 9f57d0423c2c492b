#pragma once
// One file's bytes taken whole, and only when they are the whole file: the
// size the walk saw must be the size there is (read to the end, not merely
// up to that size), and the file must not change while it is read. A log
// still being written would otherwise be stored cut at some arbitrary point,
// its CRC matching the cut bytes, and nothing would ever tell.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelpack {

// False with what went wrong in `problem` ("cannot open: ...", "grew while
// it was read ...") when the bytes cannot be taken as the file.
bool readWholeFile(const std::filesystem::path& path, std::uint64_t expectedSize,
                   std::vector<std::uint8_t>& data, std::string& problem);

// Whether the file is read-only as the DOS attribute means it: on Windows
// the attribute itself, elsewhere no write permission for the owner.
bool isReadOnlyFile(const std::filesystem::path& path);

}  // namespace kelpack

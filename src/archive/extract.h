#pragma once
// Extraction of one entry by name into a heap buffer, checked by CRC-32, on
// the one-pass walk (solid_walk.h) with a visitor that wants that name.
// Every call starts again at the archive's marker; in a solid archive it
// decodes every entry before the wanted one to rebuild the decoder's state.

#include <cstdint>

#include "archive/archive_source.h"

// On success stores a malloc'ed buffer of exactly the entry's unpacked size
// (release it with free) and returns 1. On failure stores null, sets the
// counter to 0 and returns 0. `password` may be null.
int extractEntry(std::uint8_t** output, std::uint32_t* outputSize, const char* name,
                 ArchiveSource& source, const char* password);

// 0 when the names count as equal by the rule of format/entry_name_rule.h
// ('\' and '/' match each other and '_', ASCII letters match regardless of
// case). Otherwise -1 or 1 by the first differing byte, as unsigned values.
int compareEntryNames(const char* wantedName, const char* storedName);

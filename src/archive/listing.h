#pragma once
// The archive listing: every file header of the chain, in archive order, as a
// singly linked list of heap nodes that the caller owns.

#include <cstdint>

#include "archive/archive_source.h"

struct ArchiveEntry {
    char* name;  // heap copy, zero-terminated
    std::uint16_t nameSize;
    std::uint32_t packSize;
    std::uint32_t unpSize;
    std::uint8_t hostOs;
    std::uint32_t fileCrc;
    std::uint32_t fileTime;
    std::uint8_t unpVer;
    std::uint8_t method;
    std::uint32_t attributes;
    ArchiveEntry* next;
};

// Lists every file header; returns the count. A rejected archive returns 0
// and leaves *head untouched.
int listArchive(ArchiveSource& source, ArchiveEntry** head);

void freeArchiveList(ArchiveEntry* head);

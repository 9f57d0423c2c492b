#pragma once
// The archive reader's process-wide working record; the block layout it
// reads is in format/block_layout.h. The reader is not re-entrant: one
// listing or extraction runs at a time.

#include <cstdint>

#include "archive/archive_source.h"
#include "format/block_layout.h"

struct MainHeader {
    std::uint16_t headCrc;
    std::uint8_t headType;
    std::uint16_t flags;
    std::uint16_t headSize;
    std::uint16_t reserved1;
    std::uint32_t reserved2;
};

struct FileHeader {
    std::uint16_t headCrc;
    std::uint8_t headType;
    std::uint16_t flags;
    std::uint16_t headSize;
    std::uint32_t packSize;
    std::uint32_t unpSize;
    std::uint8_t hostOs;
    std::uint32_t fileCrc;
    std::uint32_t fileTime;
    std::uint8_t unpVer;
    std::uint8_t method;
    std::uint16_t nameSize;
    std::uint32_t attributes;
};

struct ReaderState {
    // Header walk.
    ArchiveSource* source;
    std::uint8_t marker[rar::kMarkerSize];
    MainHeader mainHeader;
    FileHeader fileHeader;
    char entryName[rar::kNameBufferSize];
    std::uint32_t headerStart;
    std::uint32_t nextHeader;
    std::uint8_t foundType;

    // Extraction.
    char wantedName[rar::kNameBufferSize];
    char password[rar::kPasswordBufferSize];
    std::uint8_t* window;
    std::uint8_t* outputBuffer;
    std::uint32_t* outputSize;
    // The CRC-32 register over the bytes in outputBuffer so far, taken as
    // they are copied in, while they are still in the cache.
    std::uint32_t outputCrc;
    int wanted;
    std::int32_t remainingOutput;
    std::uint32_t packedRemaining;
    int encryptionVersion;
};

extern ReaderState readerState;

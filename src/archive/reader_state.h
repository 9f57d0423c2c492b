#pragma once
// The archive reader's process-wide working record and the block format
// constants it reads. The reader is not re-entrant: one listing or extraction
// runs at a time.

#include <cstdint>

#include "archive/archive_source.h"

namespace rar {
constexpr std::uint8_t kMainHeaderType = 0x73;
constexpr std::uint8_t kFileHeaderType = 0x74;
constexpr std::uint8_t kEndOfArchiveType = 0x77;

constexpr std::uint32_t kMarkerSize = 7;
constexpr std::uint32_t kMainHeaderSize = 13;
constexpr std::uint32_t kFileHeaderSize = 32;

constexpr std::uint16_t kArchiveSolid = 0x0008;      // main header flag

constexpr std::uint16_t kBlockHasData = 0x8000;      // block flags
constexpr std::uint16_t kFileEncrypted = 0x0004;
constexpr std::uint16_t kFileSolid = 0x0010;          // continues the previous entry's state
constexpr std::uint16_t kFileDirectoryDictionary = 0x00E0;
constexpr std::uint32_t kAttributeDirectory = 0x10;

constexpr std::uint8_t kMethodStored = 0x30;
constexpr std::uint8_t kOldestUnpackVersion = 13;
constexpr std::uint8_t kNewestUnpackVersion = 20;

constexpr std::uint32_t kNameBufferSize = 260;        // 259 characters and a terminator
constexpr std::uint32_t kMaxNameLength = kNameBufferSize - 1;
constexpr std::uint32_t kPasswordBufferSize = 255;    // 254 characters and a terminator
constexpr std::uint32_t kMaxPasswordLength = kPasswordBufferSize - 1;

constexpr std::uint32_t kWindowSize = 0x100000;       // 1 MB
}  // namespace rar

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

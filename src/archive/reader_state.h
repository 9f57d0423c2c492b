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

// How much of the header chain the walk holds to the format. setup.exe's
// reader takes the chain as it comes (Lenient): stored header CRCs are not
// compared, and a chain that runs out of bytes simply ends. kelpack asks
// for Strict: every header's CRC is compared, and a chain that does not
// end exactly at the archive's end (or at a 0x77 block) is damaged.
enum class HeaderChecks : std::uint8_t { Lenient, Strict };

// Why the header walk stopped before the end of the archive.
enum class ChainFault : std::uint8_t {
    None,
    BadLink,         // a header size below 7, or a next block not after this one
    HeaderCutShort,  // the archive ends inside a block header (Strict)
    HeaderCrc,       // the header's bytes disagree with its stored CRC (Strict)
    HeaderSize,      // a header too small for its fields, or a file header
                     // whose size is not 32 bytes and its name (Strict)
    DataCutShort,    // a block's data runs past the end of the archive (Strict)
};

// Where a wanted entry's bytes go when its caller takes them in pieces, as
// they are decoded, instead of in one output buffer of the entry's size.
// `take` is null when there is no such caller.
struct PieceSink {
    void (*take)(void* context, const std::uint8_t* data, std::uint32_t size);
    void* context;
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
    HeaderChecks headerChecks;
    ChainFault chainFault;  // set when a walk stops at a fault, None otherwise
    std::uint32_t faultAt;  // offset of the block (or header) at fault

    // Extraction.
    char wantedName[rar::kNameBufferSize];
    char password[rar::kPasswordBufferSize];
    std::uint8_t* window;
    std::uint8_t* outputBuffer;
    PieceSink pieceSink;  // instead of outputBuffer, for the entry being read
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

#pragma once
// The RAR block layout as this project reads and writes it: the marker, the
// block types, the fixed parts of the main and file headers, their flags,
// and the limits of names and passwords. The reader (src/archive) and the
// writer (src/pack) both take them from here.
//
// Every block starts with a 7-byte head: CRC (2 bytes, the low 16 bits of
// the CRC-32 of the header from the type byte on), type (1), flags (2),
// header size (2). A file header goes on with packed size (4), unpacked
// size (4), host system (1), file CRC-32 (4), DOS date and time (4), unpack
// version (1), method (1), name size (2) and attributes (4): 32 bytes, then
// the name. All fields are little-endian.

#include <cstdint>

namespace rar {

inline constexpr std::uint8_t kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};  // "Rar!"
// The marker of archives from before RAR 1.5, which the reader accepts too.
inline constexpr std::uint8_t kOldMarker[7] = {0x55, 0x6E, 0x69, 0x71, 0x75, 0x45, 0x21};

constexpr std::uint8_t kMainHeaderType = 0x73;
constexpr std::uint8_t kFileHeaderType = 0x74;
constexpr std::uint8_t kEndOfArchiveType = 0x77;

constexpr std::uint32_t kMarkerSize = 7;
constexpr std::uint32_t kMainHeaderSize = 13;
constexpr std::uint32_t kFileHeaderSize = 32;

// Where each field lies in a header, from its first byte.
namespace field {
constexpr std::uint32_t kHeadCrc = 0;    // 2 bytes
constexpr std::uint32_t kHeadType = 2;   // 1
constexpr std::uint32_t kHeadFlags = 3;  // 2
constexpr std::uint32_t kHeadSize = 5;   // 2
// The main header's last six bytes are reserved.
constexpr std::uint32_t kMainReserved1 = 7;  // 2
constexpr std::uint32_t kMainReserved2 = 9;  // 4
// A file header's fields; the name follows them.
constexpr std::uint32_t kPackSize = 7;     // 4
constexpr std::uint32_t kUnpSize = 11;     // 4
constexpr std::uint32_t kHostOs = 15;      // 1
constexpr std::uint32_t kFileCrc = 16;     // 4
constexpr std::uint32_t kFileTime = 20;    // 4
constexpr std::uint32_t kUnpVer = 24;      // 1
constexpr std::uint32_t kMethod = 25;      // 1
constexpr std::uint32_t kNameSize = 26;    // 2
constexpr std::uint32_t kAttributes = 28;  // 4
}  // namespace field

constexpr std::uint16_t kArchiveSolid = 0x0008;  // main header flag

constexpr std::uint16_t kBlockHasData = 0x8000;  // block flags
constexpr std::uint16_t kFileEncrypted = 0x0004;
constexpr std::uint16_t kFileSolid = 0x0010;  // continues the previous entry's state
constexpr std::uint16_t kFileDictionary1M = 0x0080;
constexpr std::uint16_t kFileDirectoryDictionary = 0x00E0;

constexpr std::uint32_t kAttributeReadOnly = 0x01;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeArchive = 0x20;

constexpr std::uint8_t kHostWin32 = 2;
constexpr std::uint8_t kMethodStored = 0x30;
constexpr std::uint8_t kMethodBest = 0x35;
constexpr std::uint8_t kOldestUnpackVersion = 13;
constexpr std::uint8_t kNewestUnpackVersion = 20;

constexpr std::uint32_t kNameBufferSize = 260;  // 259 characters and a terminator
constexpr std::uint32_t kMaxNameLength = kNameBufferSize - 1;
constexpr std::uint32_t kPasswordBufferSize = 255;  // 254 characters and a terminator
constexpr std::uint32_t kMaxPasswordLength = kPasswordBufferSize - 1;

constexpr std::uint32_t kCipherBlockSize = 16;  // encrypted data comes in whole blocks

}  // namespace rar

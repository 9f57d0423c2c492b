#pragma once
// Small helpers the fuzz targets share.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive/reader_state.h"
#include "fuzz_check.h"
#include "guarded_buffer.h"

namespace fuzzsupport {

// The password the seed archives are encrypted with.
constexpr const char* kSeedPassword = "kelmira";

// Whether the reader must accept the bytes: one of the two markers and a
// whole main header behind it.
inline bool hasArchiveStart(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t rar[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static const std::uint8_t unique[7] = {0x55, 0x6E, 0x69, 0x71, 0x75, 0x45, 0x21};
    return size >= 20 && (std::memcmp(data, rar, 7) == 0 || std::memcmp(data, unique, 7) == 0);
}

// A file header whose name runs past the end of the archive leaves the name
// buffer as the call before left it. The targets that compare the names of
// two calls start each call from the same empty buffer, so that both see the
// same names.
inline void forgetLastName()
{
    std::memset(readerState.entryName, 0, sizeof readerState.entryName);
}

// What every listing, extraction and walk must leave behind: no window, no
// output buffer held, the password wiped, no guarded block outstanding.
inline void checkReaderReleased()
{
    FUZZ_CHECK(readerState.window == nullptr);
    FUZZ_CHECK(readerState.outputBuffer == nullptr);
    for (char c : readerState.password)
        FUZZ_CHECK(c == '\0');
    FUZZ_CHECK(liveGuardedAllocations() == 0);
}

}  // namespace fuzzsupport

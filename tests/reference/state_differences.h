#pragma once
// The fields in which two decoder records differ, by name (" inputPos
// writePos"), empty when none do. The differential checks of the decoder's
// forms, in the unit tests and in the forms fuzz target, hold whole records
// to each other through this one list: a field added to UnpackState belongs
// here too.

#include <cstddef>
#include <cstring>
#include <string>

#include "unpack/unpack_state.h"

namespace reference {

// Decode records alike in every byte but their build numbers, which tell
// builds apart within one process and so differ between two decodes of the
// same data.
inline bool sameDecodeTables(const DecodeTable* a, const DecodeTable* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        DecodeTable x = a[i];
        DecodeTable y = b[i];
        x.build = 0;
        y.build = 0;
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return false;
    }
    return true;
}

inline std::string stateDifferences(const UnpackState& x, const UnpackState& y)
{
    std::string out;
#define KELMIRA_FIELD(f)                                                                           \
    if (std::memcmp(&x.f, &y.f, sizeof x.f) != 0)                                                  \
        out += " " #f;
#define KELMIRA_TABLES(f)                                                                          \
    if (!sameDecodeTables(reinterpret_cast<const DecodeTable*>(&x.f),                              \
                          reinterpret_cast<const DecodeTable*>(&y.f),                              \
                          sizeof x.f / sizeof(DecodeTable)))                                       \
        out += " " #f;
    KELMIRA_FIELD(inputBuffer)
    KELMIRA_FIELD(inputPos)
    KELMIRA_FIELD(inputBit)
    KELMIRA_FIELD(inputTop)
    KELMIRA_FIELD(inputEnd)
    KELMIRA_TABLES(mainTable)
    KELMIRA_TABLES(distanceTable)
    KELMIRA_TABLES(recentLengthTable)
    KELMIRA_TABLES(codeLengthTable)
    KELMIRA_TABLES(audioTables)
    KELMIRA_FIELD(previousLengths)
    KELMIRA_FIELD(audioMode)
    KELMIRA_FIELD(channelCount)
    KELMIRA_FIELD(currentChannel)
    KELMIRA_FIELD(writePos)
    KELMIRA_FIELD(flushedPos)
    KELMIRA_FIELD(recentDistances)
    KELMIRA_FIELD(recentIndex)
    KELMIRA_FIELD(lastDistance)
    KELMIRA_FIELD(lastLength)
    KELMIRA_FIELD(audioChannels)
    KELMIRA_FIELD(channelDelta)
#undef KELMIRA_TABLES
#undef KELMIRA_FIELD
    return out;
}

}  // namespace reference

#pragma once
// The fields in which two decoder records differ, by name (" inputPos
// writePos"), empty when none do. The differential checks of the decoder's
// forms, in the unit tests and in the forms fuzz target, hold whole records
// to each other through this one list: a field added to UnpackState belongs
// here too.

#include <cstring>
#include <string>

#include "unpack/unpack_state.h"

namespace reference {

inline std::string stateDifferences(const UnpackState& x, const UnpackState& y)
{
    std::string out;
#define KELMIRA_FIELD(f)                                                                           \
    if (std::memcmp(&x.f, &y.f, sizeof x.f) != 0)                                                  \
        out += " " #f;
    KELMIRA_FIELD(inputBuffer)
    KELMIRA_FIELD(inputPos)
    KELMIRA_FIELD(inputBit)
    KELMIRA_FIELD(inputTop)
    KELMIRA_FIELD(inputEnd)
    KELMIRA_FIELD(mainTable)
    KELMIRA_FIELD(distanceTable)
    KELMIRA_FIELD(recentLengthTable)
    KELMIRA_FIELD(codeLengthTable)
    KELMIRA_FIELD(audioTables)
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
#undef KELMIRA_FIELD
    return out;
}

}  // namespace reference

#pragma once
// What the targets that read the unpack target's plan (unpack and forms)
// make up around the packed data: how much a run of entries may claim, and
// the header the reader would have read for each entry.
//
// An execution costs what it makes: every byte is decoded more than once,
// copied and checked several times over. Sizes up to 16 MB let a few inputs
// of a few kilobytes (long matches of a tiny table) take tens of
// milliseconds each and most of the run. An entry's size stops at
// kLargestEntry, twice the window, so that one entry still goes round the
// window's end; and the entries of a run share kRunBudget bytes, the later
// ones getting what the earlier left (down to none: an empty entry is a
// case too). Solid runs across entries and the window's wrap stay within
// reach of any input.

#include <algorithm>
#include <cstdint>

#include "archive/reader_state.h"
#include "format/block_layout.h"
#include "format/lz_alphabet.h"

namespace fuzzsupport {

constexpr std::uint32_t kLargestEntry = 2 * rar20::kWindowSize;
constexpr std::uint32_t kRunBudget = 2 * kLargestEntry;

// An entry's size as the plan's 24 bits give it, within what is left of the
// run's budget, which it then takes.
inline std::uint32_t takeEntrySize(std::uint32_t planned, std::uint32_t& budget)
{
    const std::uint32_t size = std::min({planned, kLargestEntry, budget});
    budget -= size;
    return size;
}

// A packed entry of this run: method 0x35 of version 2.0 with the 1 MB
// window, solid when it continues the state of the entry before.
inline std::uint16_t madeUpFileFlags(bool continuesSolid)
{
    return static_cast<std::uint16_t>(rar::kBlockHasData | rar::kFileDictionary1M |
                                      (continuesSolid ? rar::kFileSolid : 0));
}

inline FileHeader madeUpFileHeader(bool continuesSolid, std::uint32_t packSize,
                                   std::uint32_t unpSize)
{
    FileHeader h{};
    h.headType = rar::kFileHeaderType;
    h.flags = madeUpFileFlags(continuesSolid);
    h.headSize = 33;
    h.packSize = packSize;
    h.unpSize = unpSize;
    h.unpVer = 20;
    h.method = 0x35;
    return h;
}

}  // namespace fuzzsupport

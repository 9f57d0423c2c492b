#pragma once
// The decoder's multimedia runs (audio_loop.cpp), started by the outer loop
// of fast_loop.cpp as it starts its LZ runs.

#include "unpack/loop_position.h"

namespace unpack {

// Multimedia bytes from a point where the outer loop has just made its
// tests, up to the window's end at most. Returns true when it stopped on
// the new-tables code (consumed, the tables not yet read).
bool runAudioSymbols(LoopPosition& io);

}  // namespace unpack

#pragma once
// The RAR 2.0 decoder's entry points. What it reads and where its output
// goes are set up in unpackIo (unpack/unpack_io.h).

#include <cstdint>

#include "unpack/unpack_io.h"

// Decodes the entry that unpackIo describes in `window`.
void unpackEntry(std::uint8_t* window);

// The reset at the start of every entry: the input position always; the
// whole decoder state and window too for an entry without the solid flag.
void initUnpack();

// Copies the unflushed window bytes to the output.
void flushWindow();

// Clears every part of the decoder, tables included, and zeroes `window`:
// a fresh decoder, whatever an earlier extraction left behind. With
// `decoderOnly` the caller promises that nothing but the decoder writes into
// `window` until the next resetUnpackState or forgetUnpackWindow; while that
// promise holds, every clear of the window (this reset, when it promises the
// same window again, and the reset of a later entry without the solid flag)
// zeroes only the bytes that entries have made since it was last cleared.
// Without it every such reset clears the whole window.
void resetUnpackState(std::uint8_t* window, bool decoderOnly = false);

// Ends the promise of resetUnpackState(window, true), before the window is
// freed or handed to anything else.
void forgetUnpackWindow();

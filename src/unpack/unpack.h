#pragma once
// The RAR 2.0 decoder's entry points. Input comes through readPacked; the
// wanted entry's bytes go to readerState.outputBuffer.

#include <cstdint>

// Decodes the current entry (readerState.fileHeader) in `window`.
void unpackEntry(std::uint8_t* window);

// The reset at the start of every entry: the input position always; the
// whole decoder state and window too for an entry without the solid flag.
void initUnpack();

// Copies the unflushed window bytes to the output.
void flushWindow();

// Clears every part of the decoder, tables included, and zeroes `window`:
// a fresh decoder, whatever an earlier extraction left behind.
void resetUnpackState(std::uint8_t* window);

// Which form decodes: the plain one (each read through peekBits and
// skipBits, symbols by the limits, matches byte by byte) or the fast one
// (the default). Both give the same bytes, counts and positions on every
// input; the differential tests and the benchmarks switch between them. A
// build with KELMIRA_PLAIN_DECODER defined starts with the plain form.
bool plainDecoding();
void setPlainDecoding(bool plain);

#pragma once
// Mutation of archives as archives: the fuzz targets that take whole
// archives (listing, extract, walk) change them field by field, block by
// block, and mostly put the header CRCs right afterwards, so that a mutant
// gets past the header checks to the entries' data and the decoder. Plain
// byte mutations stay among the choices. The block layout comes from
// format/block_layout.h.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

// libFuzzer's own mutation (LLVMFuzzerMutate) in the fuzzers, something
// simpler in the tests: mutates `size` bytes in place into at most
// `maxSize` and returns the new size.
using ByteMutator = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// A block as the reader's header walk finds it: its header, then (with
// kBlockHasData) its data; the main header counts as the first block.
struct ArchiveBlock {
    std::size_t start;
    std::size_t headSize;  // as the header says; may pass the end
    std::size_t dataSize;  // what the header claims
    std::uint8_t type;
};

// The blocks from the main header on, up to the first that cannot be
// followed (a header size below the head, a chain that does not move
// forward) or that passes the end, which is the last one given. Empty when
// the marker or a whole main header is missing.
std::vector<ArchiveBlock> findBlocks(const std::uint8_t* data, std::size_t size);

// Sets every header CRC that lies wholly inside the bytes (the low 16 bits
// of the CRC-32 over the header from its type byte on).
void fixHeaderCrcs(std::uint8_t* data, std::size_t size);

// One mutation of the archive in `data` (size bytes, room for maxSize),
// picked by `seed`; returns the new size (at most maxSize).
std::size_t mutateArchive(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                          ByteMutator mutate);

}  // namespace fuzzsupport

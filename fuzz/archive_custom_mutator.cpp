// libFuzzer's hook for the archive targets (listing, extract, walk): their
// inputs are mutated as archives (archive_mutator.h), with libFuzzer's own
// byte mutations among the choices.

#include <cstddef>
#include <cstdint>

#include "archive_mutator.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed)
{
    if (size == 0) {
        // The byte mutations want something to work on.
        if (maxSize == 0)
            return 0;
        data[0] = static_cast<std::uint8_t>(seed);
        return 1;
    }
    return fuzzsupport::mutateArchive(data, size, maxSize, seed, LLVMFuzzerMutate);
}

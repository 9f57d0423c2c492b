#pragma once
// Memory that faults on the first byte past its end. Each block gets its own
// mapping: an inaccessible page, the pages that hold the data, and another
// inaccessible page right after the last data byte. The data is placed flush
// against that last page, so reading or writing even one byte beyond it stops
// the program at once (in a sanitizer build and in a plain one alike).
// POSIX only (mmap, mprotect).

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

class GuardedBuffer {
public:
    // `size` zero bytes.
    explicit GuardedBuffer(std::size_t size);
    // A copy of `size` bytes from `data`.
    GuardedBuffer(const void* data, std::size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The same placement for output buffers of the reader, in the shape that
// setOutputAllocator takes: zeroed `bytes` against the guard page; null when
// no mapping can be made. Release with guardedRelease (null does nothing).
std::uint8_t* guardedAllocate(std::size_t bytes);
void guardedRelease(std::uint8_t* buffer);

// Blocks from guardedAllocate not yet released (GuardedBuffer objects do not
// count): a harness that has released its own checks that the code under
// test left none behind, which leak detection cannot see in mappings.
std::size_t liveGuardedAllocations();

// Makes every output buffer of extractEntry and walkArchive a guarded one.
void useGuardedOutput();

// The decoder's window for every walk of the run, guarded like the rest and
// lent to walkArchive on the first call: only the decoder writes into it,
// and each walk clears what the one before wrote instead of allocating and
// clearing a fresh megabyte. Returns it, for a target that runs the decoder
// directly in the same window.
std::uint8_t* useGuardedWindow();

}  // namespace fuzzsupport

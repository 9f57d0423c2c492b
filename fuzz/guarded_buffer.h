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

// One guarded mapping that its owner uses again and again for blocks of
// any size up to `capacity`: each block is placed flush against the closing
// guard page, like a GuardedBuffer, but the mapping is made once and its
// pages stay resident, so that a block costs neither system calls nor page
// faults. Under AddressSanitizer the kPoisonedLead bytes before the block
// (all of the mapping before it, when that is less) are poisoned, so that
// an underrun is reported as a GuardedBuffer's would be; the opening guard
// page lies further off. Between two uses the block stays open: it is for
// buffers that only the owner holds, not for anything the code under test
// might keep.
class GuardedSlot {
public:
    static constexpr std::ptrdiff_t kPoisonedLead = 16 << 10;

    explicit GuardedSlot(std::size_t capacity);
    ~GuardedSlot();
    GuardedSlot(const GuardedSlot&) = delete;
    GuardedSlot& operator=(const GuardedSlot&) = delete;

    std::size_t capacity() const { return capacity_; }

    // `size` (at most capacity()) zero bytes against the guard page.
    std::uint8_t* take(std::size_t size);

    // Ends the use of the block: its first `written` bytes, the only ones
    // its user changed, are zeroed again for the next one.
    void clear(std::size_t written);

private:
    std::uint8_t* end_ = nullptr;  // the closing guard page
    std::size_t capacity_ = 0;
    std::uint8_t* block_ = nullptr;  // the block in use, null once cleared
    std::size_t size_ = 0;
    std::uint8_t* leadFrom_ = nullptr;  // the poisoned bytes before the block
    std::uint8_t* leadTo_ = nullptr;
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

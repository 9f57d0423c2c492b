// The guard pages of the fuzz targets' buffers: a read or a write of the
// first byte past a guarded block must stop the program with SIGSEGV, while
// every byte of the block itself stays usable. Each probe runs in a child.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "guarded_buffer.h"

using fuzzsupport::GuardedBuffer;

namespace {

int failures = 0;

// Runs `probe` in a child; `faults` says whether it must die of SIGSEGV or
// exit normally.
void expect(const char* what, bool faults, const std::function<void()>& probe)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        probe();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool faulted = WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (faults ? !faulted : !clean) {
        std::printf("FAILED: %s (%s)\n", what, faults ? "did not fault" : "did not run cleanly");
        ++failures;
    }
}

volatile std::uint8_t sink;

}  // namespace

int main()
{
    for (std::size_t size : {std::size_t{1}, std::size_t{16}, std::size_t{4095}, std::size_t{4096},
                             std::size_t{10000}}) {
        std::printf("size %zu\n", size);
        expect("every byte readable and writable", false, [size] {
            GuardedBuffer b(size);
            for (std::size_t i = 0; i < size; ++i) {
                if (b.data()[i] != 0)
                    _exit(1);
                b.data()[i] = static_cast<std::uint8_t>(i);
            }
        });
        expect("read one past the end", true, [size] {
            GuardedBuffer b(size);
            sink = b.data()[size];
        });
        expect("write one past the end", true, [size] {
            GuardedBuffer b(size);
            b.data()[size] = 1;
        });
        expect("output block: write one past the end", true, [size] {
            std::uint8_t* p = fuzzsupport::guardedAllocate(size);
            p[size] = 1;
        });
    }
    expect("read before a page-sized block", true, [] {
        GuardedBuffer b(4096);
        sink = b.data()[-1];
    });
    expect("empty block: its address is the guard", true, [] {
        GuardedBuffer b(0);
        sink = b.data()[0];
    });
    expect("release of an output block", false, [] {
        std::uint8_t* p = fuzzsupport::guardedAllocate(100);
        fuzzsupport::guardedRelease(p);
        if (fuzzsupport::liveGuardedAllocations() != 0)
            _exit(1);
    });
    // Released blocks are kept for the next block of their page count (small
    // and large ones in different ways): a
    // block made from one must still be all zeros, still end at the guard,
    // and the block released before it must not be usable any more.
    for (std::size_t size :
         {std::size_t{100}, std::size_t{4096}, std::size_t{9000}, std::size_t{200000}}) {
        std::printf("reused, size %zu\n", size);
        const auto dirtyThenReleased = [size] {
            std::uint8_t* p = fuzzsupport::guardedAllocate(size);
            for (std::size_t i = 0; i < size; ++i)
                p[i] = 0xA5;
            fuzzsupport::guardedRelease(p);
            return p;
        };
        expect("reused block: zeroed", false, [&] {
            dirtyThenReleased();
            std::uint8_t* q = fuzzsupport::guardedAllocate(size - 1);
            for (std::size_t i = 0; i < size - 1; ++i) {
                if (q[i] != 0)
                    _exit(1);
            }
        });
        expect("reused block: write one past the end", true, [&] {
            dirtyThenReleased();
            std::uint8_t* q = fuzzsupport::guardedAllocate(size - 1);
            q[size - 1] = 1;
        });
        expect("released block: read", true, [&] {
            std::uint8_t* p = dirtyThenReleased();
            sink = p[0];
        });
        expect("guarded buffer of a reused mapping: read one past the end", true, [&] {
            dirtyThenReleased();
            GuardedBuffer b(size);
            sink = b.data()[size];
        });
    }
    // A slot's blocks, of whatever size, end at the same guard page, and
    // come zeroed after the one before was cleared of what it wrote.
    constexpr std::size_t kSlotCapacity = 300000;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{16}, std::size_t{4096}, std::size_t{100000}, kSlotCapacity}) {
        std::printf("slot block, size %zu\n", size);
        expect("slot block: write one past the end", true, [size] {
            fuzzsupport::GuardedSlot slot(kSlotCapacity);
            slot.take(size)[size] = 1;
        });
        expect("slot block after a larger one: read one past the end", true, [size] {
            fuzzsupport::GuardedSlot slot(kSlotCapacity);
            slot.take(kSlotCapacity);
            slot.clear(0);
            sink = slot.take(size)[size];
        });
        expect("slot block: zeroed after the blocks before were cleared", false, [size] {
            fuzzsupport::GuardedSlot slot(kSlotCapacity);
            for (std::size_t before : {kSlotCapacity, std::size_t{5000}, size}) {
                std::uint8_t* p = slot.take(before);
                for (std::size_t i = 0; i < before; ++i)
                    p[i] = 0x5A;
                slot.clear(before);
            }
            const std::uint8_t* q = slot.take(size);
            for (std::size_t i = 0; i < size; ++i) {
                if (q[i] != 0)
                    _exit(1);
            }
        });
    }
    if (failures != 0)
        return 1;
    std::printf("all guard probes behaved\n");
    return 0;
}

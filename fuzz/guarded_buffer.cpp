#include "guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "archive/entry_reader.h"
#include "archive/solid_walk.h"
#include "format/lz_alphabet.h"

namespace fuzzsupport {

namespace {

struct Mapping {
    void* base;
    std::size_t length;
};

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Maps guard + data pages + guard and returns the address `size` bytes before
// the second guard; null when the mapping cannot be made.
std::uint8_t* mapGuarded(std::size_t size, Mapping& mapping)
{
    const std::size_t page = pageSize();
    if (size > SIZE_MAX - 3 * page)
        return nullptr;
    const std::size_t dataPages = (size + page - 1) / page * page;
    const std::size_t length = dataPages + 2 * page;
    // No reserve: a damaged header may ask for gigabytes, of which only the
    // bytes actually written are ever touched.
    void* base =
        mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    std::uint8_t* first = static_cast<std::uint8_t*>(base) + page;
    if (dataPages != 0 && mprotect(first, dataPages, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, length);
        return nullptr;
    }
    mapping.base = base;
    mapping.length = length;
    return first + dataPages - size;
}

std::unordered_map<std::uint8_t*, Mapping>& liveBlocks()
{
    static std::unordered_map<std::uint8_t*, Mapping> blocks;
    return blocks;
}

// Released mappings kept for the next block of the same page count, their
// data pages closed in the meantime, so that a use after release is still
// caught: poisoned under AddressSanitizer (no system call, and a report that
// names the block), made inaccessible otherwise. Mapping and unmapping for every block, and the page faults of
// every fresh page, cost far more than the blocks' own work. Large blocks
// (a damaged header's size claims) are unmapped: their pages are few and
// rarely touched, but zeroing them again would not be.
constexpr std::size_t kMostCachedBytes = 4u << 20;
constexpr std::size_t kMostCachedPerSize = 8;
constexpr std::size_t kMostSpareBytes = 64u << 20;
std::size_t spareBytes = 0;

std::unordered_map<std::size_t, std::vector<Mapping>>& spareMappings()
{
    static std::unordered_map<std::size_t, std::vector<Mapping>> spare;
    return spare;
}

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "guarded buffer: %s\n", what);
    std::abort();
}

}  // namespace

namespace {

std::size_t liveOutputs = 0;

#if defined(__SANITIZE_ADDRESS__)
#define KELMIRA_GUARD_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMIRA_GUARD_WITH_ASAN 1
#endif
#endif

#if defined(KELMIRA_GUARD_WITH_ASAN)
extern "C" void __asan_poison_memory_region(void const volatile* addr, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size);

bool closeSpare(std::uint8_t* first, std::size_t bytes)
{
    __asan_poison_memory_region(first, bytes);
    return true;
}

bool openSpare(std::uint8_t* first, std::size_t bytes)
{
    __asan_unpoison_memory_region(first, bytes);
    return true;
}

// The bytes of the first data page before the block: a read or write just
// before the block's start, which no guard page stops, is reported too (to
// the granule of 8 bytes that holds the start).
void closeLead(std::uint8_t* first, std::uint8_t* data)
{
    __asan_poison_memory_region(first, static_cast<std::size_t>(data - first));
}

// Before the mapping goes: the shadow would outlive it and poison whatever
// is mapped there next.
void openLead(std::uint8_t* first, std::uint8_t* data)
{
    __asan_unpoison_memory_region(first, static_cast<std::size_t>(data - first));
}
#else
bool closeSpare(std::uint8_t* first, std::size_t bytes)
{
    return bytes == 0 || mprotect(first, bytes, PROT_NONE) == 0;
}

bool openSpare(std::uint8_t* first, std::size_t bytes)
{
    return bytes == 0 || mprotect(first, bytes, PROT_READ | PROT_WRITE) == 0;
}

void closeLead(std::uint8_t*, std::uint8_t*) {}
void openLead(std::uint8_t*, std::uint8_t*) {}
#endif

std::uint8_t* reuseSpare(std::size_t size, Mapping& mapping)
{
    const std::size_t page = pageSize();
    if (size > kMostCachedBytes)
        return nullptr;
    const std::size_t dataPages = (size + page - 1) / page * page;
    const auto found = spareMappings().find(dataPages);
    if (found == spareMappings().end() || found->second.empty())
        return nullptr;
    mapping = found->second.back();
    found->second.pop_back();
    spareBytes -= dataPages;
    std::uint8_t* first = static_cast<std::uint8_t*>(mapping.base) + page;
    if (!openSpare(first, dataPages))
        die("cannot open a spare mapping again");
    std::uint8_t* data = first + dataPages - size;
    std::memset(data, 0, size);
    return data;
}

std::uint8_t* allocateBlock(std::size_t bytes)
{
    Mapping mapping{};
    std::uint8_t* data = reuseSpare(bytes, mapping);
    if (data == nullptr)
        data = mapGuarded(bytes, mapping);
    if (data != nullptr) {
        closeLead(static_cast<std::uint8_t*>(mapping.base) + pageSize(), data);
        liveBlocks()[data] = mapping;
    }
    return data;
}

void releaseBlock(std::uint8_t* buffer)
{
    auto& blocks = liveBlocks();
    const auto found = blocks.find(buffer);
    if (found == blocks.end())
        die("release of a block that is not a live guarded block");
    const Mapping mapping = found->second;
    blocks.erase(found);
    const std::size_t page = pageSize();
    const std::size_t dataPages = mapping.length - 2 * page;
    std::uint8_t* first = static_cast<std::uint8_t*>(mapping.base) + page;
    if (dataPages <= kMostCachedBytes) {
        std::vector<Mapping>& spare = spareMappings()[dataPages];
        if (spare.size() < kMostCachedPerSize && spareBytes + dataPages <= kMostSpareBytes &&
            closeSpare(first, dataPages)) {
            spare.push_back(mapping);
            spareBytes += dataPages;
            return;
        }
    }
    openLead(first, buffer);
    munmap(mapping.base, mapping.length);
}

}  // namespace

GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size)
{
    data_ = allocateBlock(size);
    if (data_ == nullptr)
        die("cannot map a buffer");
}

GuardedBuffer::GuardedBuffer(const void* data, std::size_t size) : GuardedBuffer(size)
{
    if (size != 0)
        std::memcpy(data_, data, size);
}

GuardedBuffer::~GuardedBuffer() { releaseBlock(data_); }

std::uint8_t* guardedAllocate(std::size_t bytes)
{
    std::uint8_t* data = allocateBlock(bytes);
    if (data != nullptr)
        ++liveOutputs;
    return data;
}

void guardedRelease(std::uint8_t* buffer)
{
    if (buffer == nullptr)
        return;
    releaseBlock(buffer);
    --liveOutputs;
}

std::size_t liveGuardedAllocations() { return liveOutputs; }

void useGuardedOutput() { setOutputAllocator(guardedAllocate, guardedRelease); }

std::uint8_t* useGuardedWindow()
{
    // Never released: the walk holds on to it for the whole run.
    static GuardedBuffer* const window = [] {
        auto* made = new GuardedBuffer(rar20::kWindowSize);
        lendWalkWindow(made->data());
        return made;
    }();
    return window->data();
}

}  // namespace fuzzsupport

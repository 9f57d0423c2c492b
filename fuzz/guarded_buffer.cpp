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
    // The guard pages carry a flag the data pages lack (no guard page
    // belongs in a core dump anyway), so that the kernel never merges them
    // with the data pages while those are closed: closing and opening a kept
    // block (mprotect) then changes one mapping in place instead of merging
    // three into one and splitting them again, which costs several times as
    // much. Without the flag the guards still guard.
    madvise(base, page, MADV_DONTDUMP);
    madvise(first + dataPages, page, MADV_DONTDUMP);
    if (dataPages != 0 && mprotect(first, dataPages, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, length);
        return nullptr;
    }
    mapping.base = base;
    mapping.length = length;
    return first + dataPages - size;
}

struct LiveBlock {
    std::uint8_t* data;
    Mapping mapping;
};

// The blocks handed out and not yet released: seldom more than a dozen at a
// time, so a search from the newest costs less than a hash map's node
// allocated (with its stack trace, under AddressSanitizer) for every block.
std::vector<LiveBlock>& liveBlocks()
{
    static std::vector<LiveBlock> blocks;
    return blocks;
}

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "guarded buffer: %s\n", what);
    std::abort();
}

std::size_t liveOutputs = 0;

// Released mappings are kept for the next block of the same page count:
// mapping and unmapping every block, and the page faults of every fresh
// page, cost far more than the blocks' own work. A kept mapping is closed
// until it is handed out again, so that a use after release is still
// caught, and it comes back zeroed:
// - a small one is poisoned under AddressSanitizer (no system call, and a
//   report that names the block) or made inaccessible otherwise, and is
//   zeroed with memset when it is reused;
// - a large one (mostly a damaged header's size claim, of which few pages
//   are ever touched) gives its pages back (MADV_DONTNEED, so that they read
//   as zeros again) and is made inaccessible: neither costs more than the
//   pages that were touched.
constexpr std::size_t kLargeBlockBytes = 64u << 10;
constexpr std::size_t kMostKeptPerSize = 8;
constexpr std::size_t kMostKeptSmallBytes = 64u << 20;   // resident
constexpr std::size_t kMostKeptLargeBytes = 4ull << 30;  // address space only
std::size_t keptSmallBytes = 0;
std::size_t keptLargeBytes = 0;

std::unordered_map<std::size_t, std::vector<Mapping>>& keptMappings()
{
    static std::unordered_map<std::size_t, std::vector<Mapping>> kept;
    return kept;
}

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

bool closeSmall(std::uint8_t* first, std::size_t bytes)
{
    __asan_poison_memory_region(first, bytes);
    return true;
}

bool openSmall(std::uint8_t* first, std::size_t bytes)
{
    __asan_unpoison_memory_region(first, bytes);
    return true;
}

// The bytes before a block that no guard page stops (those of its first data
// page, or a slot's lead): a read or write just before the block's start is
// reported too (to the granule of 8 bytes that holds the start).
void closeLead(std::uint8_t* first, std::uint8_t* data)
{
    __asan_poison_memory_region(first, static_cast<std::size_t>(data - first));
}

// When the block is released: its shadow would outlive it, and poison the
// next block made in the same mapping or at the same address.
void openLead(std::uint8_t* first, std::uint8_t* data)
{
    __asan_unpoison_memory_region(first, static_cast<std::size_t>(data - first));
}
#else
bool closeSmall(std::uint8_t* first, std::size_t bytes)
{
    return bytes == 0 || mprotect(first, bytes, PROT_NONE) == 0;
}

bool openSmall(std::uint8_t* first, std::size_t bytes)
{
    return bytes == 0 || mprotect(first, bytes, PROT_READ | PROT_WRITE) == 0;
}

void closeLead(std::uint8_t*, std::uint8_t*) {}
void openLead(std::uint8_t*, std::uint8_t*) {}
#endif

bool closeLarge(std::uint8_t* first, std::size_t bytes)
{
    return madvise(first, bytes, MADV_DONTNEED) == 0 && mprotect(first, bytes, PROT_NONE) == 0;
}

bool openLarge(std::uint8_t* first, std::size_t bytes)
{
    return mprotect(first, bytes, PROT_READ | PROT_WRITE) == 0;
}

std::uint8_t* firstDataByte(const Mapping& mapping)
{
    return static_cast<std::uint8_t*>(mapping.base) + pageSize();
}

std::uint8_t* reuseKept(std::size_t size, Mapping& mapping)
{
    const std::size_t page = pageSize();
    if (size > SIZE_MAX - 3 * page)
        return nullptr;
    const std::size_t dataPages = (size + page - 1) / page * page;
    const auto found = keptMappings().find(dataPages);
    if (found == keptMappings().end() || found->second.empty())
        return nullptr;
    mapping = found->second.back();
    found->second.pop_back();
    std::uint8_t* first = firstDataByte(mapping);
    std::uint8_t* data = first + dataPages - size;
    if (dataPages >= kLargeBlockBytes) {
        keptLargeBytes -= dataPages;
        if (!openLarge(first, dataPages))
            die("cannot open a kept mapping again");
    } else {
        keptSmallBytes -= dataPages;
        if (!openSmall(first, dataPages))
            die("cannot open a kept mapping again");
        std::memset(data, 0, size);
    }
    return data;
}

// Keeps the released mapping when there is room; false when it is to go.
bool keep(const Mapping& mapping)
{
    const std::size_t dataPages = mapping.length - 2 * pageSize();
    const bool large = dataPages >= kLargeBlockBytes;
    std::size_t& keptBytes = large ? keptLargeBytes : keptSmallBytes;
    if (keptBytes + dataPages > (large ? kMostKeptLargeBytes : kMostKeptSmallBytes))
        return false;
    std::vector<Mapping>& kept = keptMappings()[dataPages];
    if (kept.size() >= kMostKeptPerSize)
        return false;
    std::uint8_t* first = firstDataByte(mapping);
    if (!(large ? closeLarge(first, dataPages) : closeSmall(first, dataPages)))
        return false;
    kept.push_back(mapping);
    keptBytes += dataPages;
    return true;
}

std::uint8_t* allocateBlock(std::size_t bytes)
{
    Mapping mapping{};
    std::uint8_t* data = reuseKept(bytes, mapping);
    if (data == nullptr)
        data = mapGuarded(bytes, mapping);
    if (data != nullptr) {
        closeLead(firstDataByte(mapping), data);
        liveBlocks().push_back(LiveBlock{data, mapping});
    }
    return data;
}

void releaseBlock(std::uint8_t* buffer)
{
    std::vector<LiveBlock>& blocks = liveBlocks();
    std::size_t at = blocks.size();
    while (at > 0 && blocks[at - 1].data != buffer)
        --at;
    if (at == 0)
        die("release of a block that is not a live guarded block");
    const Mapping mapping = blocks[at - 1].mapping;
    blocks[at - 1] = blocks.back();
    blocks.pop_back();
    openLead(firstDataByte(mapping), buffer);
    if (!keep(mapping))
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

GuardedSlot::GuardedSlot(std::size_t capacity) : capacity_(capacity)
{
    Mapping mapping{};
    // Mapped for the whole capacity, flush with the guard as a block of
    // that size would be; every later block ends at the same guard page.
    std::uint8_t* const data = mapGuarded(capacity, mapping);
    if (data == nullptr)
        die("cannot map a slot");
    end_ = data + capacity;
    leadFrom_ = leadTo_ = data;
}

GuardedSlot::~GuardedSlot()
{
    openLead(leadFrom_, leadTo_);
    const std::size_t page = pageSize();
    const std::size_t dataPages = (capacity_ + page - 1) / page * page;
    munmap(end_ - dataPages - page, dataPages + 2 * page);
}

std::uint8_t* GuardedSlot::take(std::size_t size)
{
    if (size > capacity_)
        die("block larger than its slot");
    if (block_ != nullptr)
        die("slot taken again before it was cleared");
    // Only the lead moves: poisoning all of the mapping before the block
    // would cost an eighth of the distance between the last block's start
    // and this one's, every time, in shadow bytes written.
    openLead(leadFrom_, leadTo_);
    block_ = end_ - size;
    std::uint8_t* const first = end_ - capacity_;
    leadFrom_ = block_ - first > kPoisonedLead ? block_ - kPoisonedLead : first;
    leadTo_ = block_;
    closeLead(leadFrom_, leadTo_);
    size_ = size;
    return block_;
}

void GuardedSlot::clear(std::size_t written)
{
    if (block_ == nullptr)
        return;
    if (written > size_)
        die("slot cleared past its block");
    std::memset(block_, 0, written);
    block_ = nullptr;
}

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

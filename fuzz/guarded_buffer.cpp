#include "guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "archive/entry_reader.h"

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

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "guarded buffer: %s\n", what);
    std::abort();
}

}  // namespace

namespace {

std::size_t liveOutputs = 0;

std::uint8_t* allocateBlock(std::size_t bytes)
{
    Mapping mapping{};
    std::uint8_t* data = mapGuarded(bytes, mapping);
    if (data != nullptr)
        liveBlocks()[data] = mapping;
    return data;
}

void releaseBlock(std::uint8_t* buffer)
{
    auto& blocks = liveBlocks();
    const auto found = blocks.find(buffer);
    if (found == blocks.end())
        die("release of a block that is not a live guarded block");
    munmap(found->second.base, found->second.length);
    blocks.erase(found);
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

}  // namespace fuzzsupport

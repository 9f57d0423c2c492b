#include "pack/zeroed_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pack {

namespace {
// A huge page on x86-64 Linux; elsewhere only an alignment.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

ZeroedTable::ZeroedTable(std::size_t words) : bytes_(words * sizeof(std::uint32_t))
{
    const std::size_t rounded = (bytes_ + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = nullptr;
#if defined(__linux__)
    // Only tables of a huge page or more are worth one.
    if (bytes_ >= kHugePage) {
        memory = std::aligned_alloc(kHugePage, rounded);
        if (memory != nullptr)
            madvise(memory, rounded, MADV_HUGEPAGE);
    }
#endif
    if (memory == nullptr)
        memory = std::calloc(words == 0 ? 1 : words, sizeof(std::uint32_t));
    else
        std::memset(memory, 0, bytes_);
    if (memory == nullptr)
        throw std::bad_alloc();
    words_ = static_cast<std::uint32_t*>(memory);
}

ZeroedTable::~ZeroedTable() { std::free(words_); }

}  // namespace pack

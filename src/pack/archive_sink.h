#pragma once
// Where the archive writer puts the archive's bytes, in order, each piece
// once it is final. An entry's header comes before its packed data but is
// only known after it (the packed size, the CRC): it is written first as a
// placeholder of the same size and written again, in place, at the end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Writes over bytes written before, `offset` bytes after the first one
    // this sink was given.
    virtual void rewrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) = 0;
};

class VectorArchiveSink : public ArchiveSink {
public:
    explicit VectorArchiveSink(std::vector<std::uint8_t>& out) : out_(out), base_(out.size()) {}
    void write(const std::uint8_t* bytes, std::size_t count) override
    {
        out_.insert(out_.end(), bytes, bytes + count);
    }
    void rewrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override
    {
        std::copy(bytes, bytes + count, out_.begin() + static_cast<std::ptrdiff_t>(base_ + offset));
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t base_;
};

}  // namespace pack

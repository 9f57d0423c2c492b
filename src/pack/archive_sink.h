#pragma once
// Where the archive writer puts the archive's bytes, in order, each piece
// once it is final.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
};

class VectorArchiveSink : public ArchiveSink {
public:
    explicit VectorArchiveSink(std::vector<std::uint8_t>& out) : out_(out) {}
    void write(const std::uint8_t* bytes, std::size_t count) override
    {
        out_.insert(out_.end(), bytes, bytes + count);
    }

private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace pack

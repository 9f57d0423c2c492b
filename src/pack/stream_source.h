#pragma once
// Where the stream encoder takes the entries' bytes from, as it needs them.
// The bytes keep their stream offsets in one address range that stays put
// for the whole run; only the part between what was released and what was
// required has to hold data, so a source may keep no more than the window
// and the stretch being planned in memory (kelpack reads each file when its turn comes).

#include <cstddef>
#include <cstdint>

namespace pack {

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // The byte at stream offset p is data()[p], once required and until
    // released.
    virtual const std::uint8_t* data() const = 0;
    // Bytes below `end` are read from here on (calls come with growing ends).
    virtual void require(std::size_t end) = 0;
    // Bytes below `begin` are read no more (calls come with growing begins).
    virtual void release(std::size_t begin) = 0;
};

// A stream held whole in memory by the caller.
class MemoryStreamSource : public StreamSource {
public:
    explicit MemoryStreamSource(const std::uint8_t* data) : data_(data) {}
    const std::uint8_t* data() const override { return data_; }
    void require(std::size_t) override {}
    void release(std::size_t) override {}

private:
    const std::uint8_t* data_;
};

}  // namespace pack

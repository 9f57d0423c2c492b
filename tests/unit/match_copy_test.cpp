// The match copies' blocks: each form must write the first `length` bytes
// from the source and give every other byte of its block back as it was, at
// every length and at any alignment of the two sides.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "unpack/match_copy.h"

namespace {

using CopyForm = void (*)(std::uint8_t*, const std::uint8_t*, std::uint32_t);

struct NamedForm {
    const char* name;
    CopyForm copy;
};

const NamedForm kForms[] = {
    {"by word", unpack::copyUnder8ByWord},
    {"by halves", unpack::copyUnder8ByHalves},
    {"as the build chooses", unpack::copyUnder8},
};

TEST(MatchCopy, ShortBlockWritesTheMatchAndKeepsTheBytesAfterIt)
{
    for (const NamedForm& form : kForms) {
        for (std::uint32_t length = 1; length < 8; ++length) {
            for (std::uint32_t offset = 0; offset < 8; ++offset) {
                SCOPED_TRACE(std::string(form.name) + ", length " + std::to_string(length) +
                             ", offset " + std::to_string(offset));
                // Source bytes 0x10.., destination 0x80.., 8 apart and
                // `offset` into the buffer so that neither side is aligned.
                std::vector<std::uint8_t> buffer(32);
                for (std::uint32_t i = 0; i < buffer.size(); ++i)
                    buffer[i] = static_cast<std::uint8_t>(i < offset + 8 ? 0x10 + i : 0x80 + i);
                std::vector<std::uint8_t> expected = buffer;
                for (std::uint32_t i = 0; i < length; ++i)
                    expected[offset + 8 + i] = buffer[offset + i];
                form.copy(buffer.data() + offset + 8, buffer.data() + offset, length);
                EXPECT_EQ(buffer, expected);
            }
        }
    }
}

#if defined(__SSE2__)
// The merged 16-byte block: the first `length` bytes (0 to 16) from 16 to
// 19 back at any alignment, every other byte of the block as it was.
TEST(MatchCopy, BlockOf16WritesTheMatchAndKeepsTheBytesAfterIt)
{
    for (std::uint32_t length = 0; length <= 16; ++length) {
        for (std::uint32_t back = 16; back < 20; ++back) {
            for (std::uint32_t offset = 0; offset < 16; ++offset) {
                SCOPED_TRACE("length " + std::to_string(length) + ", back " + std::to_string(back) +
                             ", offset " + std::to_string(offset));
                std::vector<std::uint8_t> buffer(offset + back + 32);
                for (std::uint32_t i = 0; i < buffer.size(); ++i)
                    buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
                std::vector<std::uint8_t> expected = buffer;
                const std::uint32_t to = offset + back;
                for (std::uint32_t i = 0; i < length; ++i)
                    expected[to + i] = expected[offset + i];
                unpack::copyUpTo16(buffer.data() + to, buffer.data() + offset, length);
                EXPECT_EQ(buffer, expected);
            }
        }
    }
}
#endif

}  // namespace

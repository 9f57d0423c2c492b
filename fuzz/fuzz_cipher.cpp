// The RAR 2.0 cipher's round trip. The first byte gives the password's
// length (up to 254; zero bytes in it become '0'), the password follows,
// and the rest, padded with zeros to whole 16-byte blocks, is encrypted
// block by block after a key set-up and then decrypted from the same
// set-up: it must come back as it was. The set-up must leave the
// substitution table a permutation.
//
// The set-up costs a quarter of a millisecond per two characters under the
// sanitizers, the blocks next to nothing: a set-up met before comes from the
// kept ones (key_setup_cache.h), and the mutator below changes only the data
// most of the time, so that most inputs run on a password already set up
// while new passwords keep coming.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "harness.h"
#include "key_setup_cache.h"

using namespace fuzzsupport;

namespace {

// Where the data starts: after the length byte and the password.
std::size_t dataStart(const std::uint8_t* data, std::size_t size)
{
    const std::size_t start = 1 + data[0] % 255u;
    return start < size ? start : size;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// Most of the time only the data is mutated, the length byte and the
// password kept; one time in kWholeInputEvery, the whole input, as bytes. A
// new password costs up to 16 ms of set-up (254 characters), the blocks
// well under 0.1 ms: at one in 64 new passwords still come at tens a
// second, and the set-ups take about half of the time.
constexpr unsigned kWholeInputEvery = 64;

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed)
{
    if (size == 0) {
        if (maxSize == 0)
            return 0;
        data[0] = static_cast<std::uint8_t>(seed);
        return 1;
    }
    const std::size_t start = dataStart(data, size);
    if (seed % kWholeInputEvery == 0 || start >= maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    if (start == size) {
        // No data: the input ends inside the password, and a byte put after
        // it would lengthen the password. The length byte is made to say
        // where the password ends (the same characters, so the same set-up)
        // and the data begins with one byte.
        data[0] = static_cast<std::uint8_t>(size - 1);
        data[size] = static_cast<std::uint8_t>(std::minstd_rand(seed)());
        return size + 1;
    }
    return start + LLVMFuzzerMutate(data + start, size - start, maxSize - start);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    buildCrcTable();
    const std::size_t wantedLength = data[0] % 255;  // 0 to 254
    std::size_t at = 1;
    std::string password;
    for (; password.size() < wantedLength && at < size; ++at)
        password.push_back(data[at] != 0 ? static_cast<char>(data[at]) : '0');

    // The password with its terminator, and the blocks, against guard pages.
    GuardedBuffer key(password.c_str(), password.size() + 1);
    const std::size_t plainSize = size - at;
    const std::size_t blockBytes = (plainSize + 15) / 16 * 16;
    GuardedBuffer blocks(blockBytes);
    if (plainSize != 0)
        std::memcpy(blocks.data(), data + at, plainSize);
    GuardedBuffer original(blocks.data(), blockBytes);

    setCryptKeyKept(reinterpret_cast<const char*>(key.data()));
    std::uint32_t startKey[4];
    std::uint8_t startTable[256];
    std::memcpy(startKey, cryptKey, sizeof startKey);
    std::memcpy(startTable, substTable, sizeof startTable);
    bool seen[256] = {};
    for (std::uint8_t v : substTable)
        seen[v] = true;
    for (bool s : seen)
        FUZZ_CHECK(s);

    for (std::size_t b = 0; b < blockBytes; b += 16)
        encryptBlock(blocks.data() + b);

    // The set-up that the encryption started from. (Running setCryptKey
    // again would give the same state at twice the cost: a long password
    // makes the set-up the slowest part by far.)
    std::memcpy(cryptKey, startKey, sizeof startKey);
    std::memcpy(substTable, startTable, sizeof startTable);
    for (std::size_t b = 0; b < blockBytes; b += 16)
        decryptBlock(blocks.data() + b);
    FUZZ_CHECK(blockBytes == 0 || std::memcmp(blocks.data(), original.data(), blockBytes) == 0);
    return 0;
}

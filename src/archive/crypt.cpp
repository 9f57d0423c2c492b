/*
 * Enciphers and deciphers 16-byte blocks in place, with the key words and substitution table held
 * in globals. Setting a password resets both, shuffles the table, then runs the password through
 * the cipher to stir the key words. Each block then changes the key words by its ciphertext, so
 * blocks must be deciphered in the order they were enciphered, starting from the same password
 * set-up.
 */
#include "archive/crypt.h"

#include <cstring>

#include "archive/crc32.h"

std::uint32_t cryptKey[4];
std::uint8_t substTable[256];

const std::uint32_t kInitialCryptKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

namespace {

constexpr int kRounds = 32;

// `bits` must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
std::uint32_t rotateLeft(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

std::uint32_t substitute(std::uint32_t t)
{
    return static_cast<std::uint32_t>(substTable[t & 0xFF]) |
           static_cast<std::uint32_t>(substTable[(t >> 8) & 0xFF]) << 8 |
           static_cast<std::uint32_t>(substTable[(t >> 16) & 0xFF]) << 16 |
           static_cast<std::uint32_t>(substTable[(t >> 24) & 0xFF]) << 24;
}

std::uint32_t loadWord(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void storeWord(std::uint8_t* p, std::uint32_t w)
{
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

// The round network shared by both directions; `forward` picks the order
// in which the key words serve as round keys.
void runRounds(std::uint8_t block[16], bool forward)
{
    std::uint32_t a = loadWord(block + 0) ^ cryptKey[0];
    std::uint32_t b = loadWord(block + 4) ^ cryptKey[1];
    std::uint32_t c = loadWord(block + 8) ^ cryptKey[2];
    std::uint32_t d = loadWord(block + 12) ^ cryptKey[3];
    for (int i = 0; i < kRounds; ++i) {
        // Backwards, the key index runs 3, 2, 1, 0 (31 & 3 is 3), undoing the last round first.
        const int round = forward ? i : kRounds - 1 - i;
        const std::uint32_t k = cryptKey[round & 3];
        const std::uint32_t ta = (c + rotateLeft(d, 11)) ^ k;
        const std::uint32_t tb = (d ^ rotateLeft(c, 17)) + k;
        const std::uint32_t newC = a ^ substitute(ta);
        const std::uint32_t newD = b ^ substitute(tb);
        a = c;
        b = d;
        c = newC;
        d = newD;
    }
    // The halves are stored swapped, so the same network with its round keys reversed undoes
    // itself and no inverse substitution table is needed.
    storeWord(block + 0, c ^ cryptKey[0]);
    storeWord(block + 4, d ^ cryptKey[1]);
    storeWord(block + 8, a ^ cryptKey[2]);
    storeWord(block + 12, b ^ cryptKey[3]);
}

}  // namespace

void updateCryptKey(const std::uint8_t block[16])
{
    for (int group = 0; group < 16; group += 4) {
        // Each key word takes one byte from every group: cryptKey[1] takes bytes 1, 5, 9 and 13.
        cryptKey[0] ^= crcTable[block[group + 0]];
        cryptKey[1] ^= crcTable[block[group + 1]];
        cryptKey[2] ^= crcTable[block[group + 2]];
        cryptKey[3] ^= crcTable[block[group + 3]];
    }
}

void encryptBlock(std::uint8_t block[16])
{
    runRounds(block, true);
    updateCryptKey(block);
}

void decryptBlock(std::uint8_t block[16])
{
    std::uint8_t ciphertext[16];
    // The rounds overwrite the block, but the key update needs the ciphertext, as in encryptBlock.
    std::memcpy(ciphertext, block, sizeof ciphertext);
    runRounds(block, false);
    updateCryptKey(ciphertext);
}

void setCryptKey(const char* password)
{
    std::memcpy(cryptKey, kInitialCryptKey, sizeof cryptKey);

    std::uint8_t buffer[256] = {};
    std::size_t length = std::strlen(password);
    if (length > sizeof buffer - 2)
        length = sizeof buffer - 2;  // keep a terminator behind the last pair
    std::memcpy(buffer, password, length);

    std::memcpy(substTable, kInitialSubstTable, sizeof substTable);
    for (unsigned i = 0; i < 256; ++i) {
        // With an odd length the last pair's second byte is the zero behind the password.
        for (std::size_t j = 0; j < length; j += 2) {
            unsigned n1 = crcTable[(buffer[j] - i) & 0xFF] & 0xFF;
            const unsigned n2 = crcTable[(buffer[j + 1] + i) & 0xFF] & 0xFF;
            for (unsigned k = 1; n1 != n2; ++k) {
                // Both n1 and k grow, so `other` moves by two: from n1 = 5, j = 0 the swaps are 5
                // with 6, then 6 with 8. Swapping keeps the table a permutation.
                const unsigned other = (n1 + j + k) & 0xFF;
                const std::uint8_t swap = substTable[n1];
                substTable[n1] = substTable[other];
                substTable[other] = swap;
                n1 = (n1 + 1) & 0xFF;
            }
        }
    }
    // A last partial block is padded by the buffer's zeros; 254 bytes make 16 blocks, exactly
    // filling it.
    for (std::size_t at = 0; at < length; at += 16)
        encryptBlock(buffer + at);

    // The encrypted copy of the password is not needed any longer.
    volatile std::uint8_t* wipe = buffer;
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        wipe[i] = 0;
}

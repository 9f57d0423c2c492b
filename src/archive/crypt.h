#pragma once
// The RAR 2.0 file cipher: a 128-bit block cipher over 16-byte blocks whose
// four key words change after every block, keyed from a password.

#include <cstdint>

extern std::uint32_t cryptKey[4];
extern std::uint8_t substTable[256];

// The starting values the format fixes.
extern const std::uint32_t kInitialCryptKey[4];
extern const std::uint8_t kInitialSubstTable[256];

// Needs crcTable filled. Sets cryptKey and substTable from the password.
void setCryptKey(const char* password);

void encryptBlock(std::uint8_t block[16]);
void decryptBlock(std::uint8_t block[16]);

// Mixes one 16-byte ciphertext block into the key words.
void updateCryptKey(const std::uint8_t block[16]);

// The RAR 2.0 cipher: its fixed table, block round trips, the key words that
// move on with every block, and decryption of stored entries on extraction.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "archive/extract.h"
#include "support/archive_builder.h"

namespace {

using testsupport::ArchiveBuilder;
using testsupport::Bytes;
using testsupport::FileHeaderFields;

// Checks the block cipher directly through its global key words and substitution table, then
// through extraction of archives built in memory. A password set-up fills that shared state and
// every block processed changes it, so results depend on how many blocks came before. The snapshot
// type here lets a test rewind to a known point or compare two states byte for byte. The
// extraction tests encrypt a plaintext, wrap it in an archive entry and compare what extractEntry
// returns with the original.
struct CipherState {
    std::uint32_t key[4];
    std::uint8_t table[256];
};

CipherState saveCipher()
{
    CipherState s;
    std::memcpy(s.key, cryptKey, sizeof s.key);
    std::memcpy(s.table, substTable, sizeof s.table);
    return s;
}

void restoreCipher(const CipherState& s)
{
    std::memcpy(cryptKey, s.key, sizeof s.key);
    std::memcpy(substTable, s.table, sizeof s.table);
}

bool sameCipher(const CipherState& a, const CipherState& b)
{
    return std::memcmp(a.key, b.key, sizeof a.key) == 0 &&
           std::memcmp(a.table, b.table, sizeof a.table) == 0;
}

// Sets the key afresh, pads with zeros to whole 16-byte blocks and encrypts them in order, since
// each block depends on the key left by the one before. The shared key stays moved on afterwards.
Bytes encryptPadded(const Bytes& plain, const char* password)
{
    setCryptKey(password);
    Bytes out(plain);
    // Rounds up to a multiple of 16: 37 bytes give (37 + 15) / 16 * 16 = 48, while 16 stays 16 and
    // 0 stays 0.
    out.resize((plain.size() + 15) / 16 * 16, 0);
    for (std::size_t at = 0; at < out.size(); at += 16)
        encryptBlock(out.data() + at);
    return out;
}

class Cipher : public ::testing::Test {
protected:
    // Runs before each test, also in the derived fixture, so no case relies on another having
    // built the CRC table.
    void SetUp() override { buildCrcTable(); }
};

TEST_F(Cipher, InitialSubstitutionTableIsAPermutation)
{
    // With 256 byte-sized entries, no repeats means that every value from 0 to 255 occurs exactly
    // once.
    bool seen[256] = {};
    for (std::uint8_t value : kInitialSubstTable) {
        EXPECT_FALSE(seen[value]) << "value " << int(value) << " appears twice";
        seen[value] = true;
    }
}

TEST_F(Cipher, KeySetUpStartsFromTheFixedKeyWords)
{
    // Encrypting nothing: a set-up with an empty password leaves the key
    // words as the format fixes them.
    setCryptKey("");
    EXPECT_EQ(cryptKey[0], 0xD3A3B879u);
    EXPECT_EQ(cryptKey[1], 0x3F6D12F7u);
    EXPECT_EQ(cryptKey[2], 0x7515A235u);
    EXPECT_EQ(cryptKey[3], 0xA4E7F123u);
    EXPECT_EQ(std::memcmp(substTable, kInitialSubstTable, 256), 0);
}

TEST_F(Cipher, DecryptUndoesEncryptAndBothMoveTheKeyAlike)
{
    // The fixed seed gives the same blocks on every run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (const char* password : {"a", "ab", "secret", "seventeen chars!!", "\xC0\xFF\x01"}) {
        setCryptKey(password);
        for (int round = 0; round < 50; ++round) {
            std::uint8_t block[16];
            for (auto& b : block)
                b = static_cast<std::uint8_t>(random());
            std::uint8_t original[16];
            std::memcpy(original, block, 16);

            const CipherState before = saveCipher();
            encryptBlock(block);
            const CipherState afterEncrypt = saveCipher();
            // Without this check, a pair of functions that left the block alone would pass the
            // round trip below.
            EXPECT_NE(std::memcmp(block, original, 16), 0);

            // encryptBlock has already moved the key on, so decryption must start from the state
            // the block was encrypted under.
            restoreCipher(before);
            decryptBlock(block);
            EXPECT_EQ(std::memcmp(block, original, 16), 0) << password << " round " << round;
            // Both directions mix in the ciphertext, so they end on the same key.
            EXPECT_TRUE(sameCipher(saveCipher(), afterEncrypt));
        }
    }
}

TEST_F(Cipher, TheSameDataDecryptsDifferentlyOnceTheKeyHasMoved)
{
    setCryptKey("password");
    std::uint8_t first[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::uint8_t second[16];
    std::memcpy(second, first, 16);
    decryptBlock(first);
    // No set-up comes between the two calls: equal input meets the key as the first block left it.
    decryptBlock(second);
    EXPECT_NE(std::memcmp(first, second, 16), 0);
}

TEST_F(Cipher, OnlyThePasswordUpToItsTerminatorCounts)
{
    // Bytes after the terminator must not take part, whatever they are: an
    // odd-length password pairs its last byte with the terminator.
    setCryptKey("abc");
    const CipherState clean = saveCipher();
    const char dirty[] = {'a', 'b', 'c', '\0', 'X', 'Y', 'Z', '\0'};
    setCryptKey(dirty);
    EXPECT_TRUE(sameCipher(saveCipher(), clean));

    // Differs from "abc" only in the unpaired last byte, which shows that this byte does count.
    setCryptKey("abd");
    EXPECT_FALSE(sameCipher(saveCipher(), clean));
}

TEST_F(Cipher, PasswordsAreCutAt254Characters)
{
    const std::string longest(254, 'k');
    setCryptKey(longest.c_str());
    const CipherState cut = saveCipher();
    // This password has 275 characters and shares its first 254 with the other, so equal states
    // mean the remaining 21 played no part.
    setCryptKey((longest + "tail beyond the limit").c_str());
    EXPECT_TRUE(sameCipher(saveCipher(), cut));
}

// Extraction of stored entries: decrypted with the right password, in whole
// blocks, the last one from its own padded ciphertext.
class EncryptedStored : public Cipher {
protected:
    // The header keeps both sizes: 17 plain bytes are stored as packSize 32 and unpSize 17. The
    // CRC covers the plaintext, so it matches only after correct decryption. The data is encrypted
    // whatever unpVer says.
    Bytes archiveWith(const Bytes& plain, const char* password, std::uint8_t unpVer)
    {
        const Bytes packed = encryptPadded(plain, password);
        FileHeaderFields f;
        f.name = "secret.bin";
        f.flags = testsupport::flags::kHasData | testsupport::flags::kDictionary1M |
                  testsupport::flags::kEncrypted;
        f.packSize = static_cast<std::uint32_t>(packed.size());
        f.unpSize = static_cast<std::uint32_t>(plain.size());
        f.fileCrc = testsupport::crc32(plain);
        f.unpVer = unpVer;
        return ArchiveBuilder().file(f, packed).bytes();
    }

    // Replaces out on failure too, so nothing from an earlier call remains in it. The source only
    // points into archive, which must outlive the call.
    bool extract(const Bytes& archive, const char* password, Bytes& out)
    {
        ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
        std::uint8_t* buffer = nullptr;
        std::uint32_t size = 0;
        const int ok = extractEntry(&buffer, &size, "secret.bin", source, password);
        out.assign(buffer, buffer + size);
        // The buffer from extractEntry belongs to the caller and is released with free, after its
        // bytes have been copied.
        std::free(buffer);
        return ok == 1;
    }
};

TEST_F(EncryptedStored, SizesOnAndOffABlockBoundaryComeBack)
{
    for (std::size_t length : {1u, 15u, 16u, 17u, 37u, 4096u}) {
        Bytes plain(length);
        for (std::size_t i = 0; i < length; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
        Bytes out;
        // Building the archive leaves the shared key moved on, so a match also needs extraction to
        // set the key up again from the password.
        EXPECT_TRUE(extract(archiveWith(plain, "pw", 20), "pw", out)) << length;
        EXPECT_EQ(out, plain) << length;
    }
}

TEST_F(EncryptedStored, WrongMissingOrEmptyPasswordsFailByTheCrc)
{
    const Bytes plain = testsupport::bytesOf("a stored text that is encrypted");
    const Bytes archive = archiveWith(plain, "right", 20);
    Bytes out;
    EXPECT_FALSE(extract(archive, "wrong", out));
    EXPECT_FALSE(extract(archive, nullptr, out));
    EXPECT_FALSE(extract(archive, "", out));
    EXPECT_TRUE(out.empty());
    // The same archive opens with the right password, so the failures above come from the password
    // and not from a malformed entry.
    EXPECT_TRUE(extract(archive, "right", out));
}

TEST_F(EncryptedStored, VersionsBelow20AreNeverDecrypted)
{
    // Exactly one block long, so no padding is added and both sizes are 16; the version 19 entry
    // differs from a plain one in its bytes, not its sizes.
    const Bytes plain = testsupport::bytesOf("sixteen bytes!!!");
    Bytes out;
    EXPECT_FALSE(extract(archiveWith(plain, "pw", 19), "pw", out));

    // A version-15 entry flagged as encrypted whose bytes are plain comes
    // back as it lies, password or not.
    FileHeaderFields f;
    f.name = "secret.bin";
    f.flags = testsupport::flags::kHasData | testsupport::flags::kEncrypted;
    f.packSize = f.unpSize = static_cast<std::uint32_t>(plain.size());
    f.fileCrc = testsupport::crc32(plain);
    f.unpVer = 15;
    EXPECT_TRUE(extract(ArchiveBuilder().file(f, plain).bytes(), "pw", out));
    EXPECT_EQ(out, plain);
}

}  // namespace

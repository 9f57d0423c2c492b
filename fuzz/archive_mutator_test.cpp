// The archive mutator of the fuzz targets, on the seed archives: mutants
// never pass the room they are given, and most differ from their seed;
// after fixHeaderCrcs every header that lies in the bytes carries its CRC;
// and most mutants are still archives whose chain lists entries, which is
// what mutating by fields and blocks is for.
//
//   fuzz_archive_mutator_test SEED_DIR

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "archive/crc32.h"
#include "archive/listing.h"
#include "archive_mutator.h"
#include "format/block_layout.h"
#include "format/little_endian.h"

using fuzzsupport::ArchiveBlock;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One generator with a fixed start serves the whole run, and its state carries over from call to
// call: what simpleMutate does depends on the calls before it, so a mutant's seed alone does not
// repeat its bytes.
std::mt19937 byteRandom(1);

// A stand-in for libFuzzer's byte mutation: a few bytes changed, and now and
// then one inserted or dropped.
std::size_t simpleMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize)
{
    const unsigned kind = byteRandom() % 4;
    if (kind == 0 && size < maxSize) {
        // One more position than there are bytes, so the new byte can also go at the end, and an
        // empty input does not divide by zero.
        const std::size_t at = byteRandom() % (size + 1);
        // Runs from the back, so that each byte is moved before its place is overwritten.
        for (std::size_t i = size; i > at; --i)
            data[i] = data[i - 1];
        data[at] = static_cast<std::uint8_t>(byteRandom());
        return size + 1;
    }
    if (kind == 1 && size > 1) {
        const std::size_t at = byteRandom() % size;
        for (std::size_t i = at; i + 1 < size; ++i)
            data[i] = data[i + 1];
        return size - 1;
    }
    // Also taken when there was no room to insert or too little to drop. Two flips may hit the
    // same bit and cancel out.
    for (int i = 0; i < 3 && size > 0; ++i)
        data[byteRandom() % size] ^= static_cast<std::uint8_t>(1u << (byteRandom() % 8));
    return size;
}

bool crcsHold(const Bytes& a)
{
    for (const ArchiveBlock& b : fuzzsupport::findBlocks(a.data(), a.size())) {
        // A header that ends at or before its type byte would make the length below zero or wrap
        // it around, and one that passes the end would be read out of bounds.
        if (b.headSize <= rar::field::kHeadType || b.start + b.headSize > a.size())
            continue;
        const std::uint32_t crc =
            crc32Of(a.data() + b.start + rar::field::kHeadType,
                    static_cast<std::uint32_t>(b.headSize - rar::field::kHeadType));
        if (rar::load16(a.data() + b.start + rar::field::kHeadCrc) != (crc & 0xFFFF))
            return false;
    }
    return true;
}

int listed(const Bytes& a)
{
    ArchiveSource source{a.data(), static_cast<std::uint32_t>(a.size()), 0};
    ArchiveEntry* head = nullptr;
    const int count = listArchive(source, &head);
    freeArchiveList(head);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_archive_mutator_test SEED_DIR\n");
        return 2;
    }
    buildCrcTable();
    std::vector<Bytes> seeds;
    // The directory's order is unspecified, so which mutation seeds a file gets may differ between
    // systems.
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 1;
    }

    int failures = 0;
    int structured = 0;
    int structuredListing = 0;
    int changed = 0;
    unsigned seed = 1;
    for (const Bytes& original : seeds) {
        // The seed runs on across files: the first takes 1 to 400, the second starts at 401.
        for (int round = 0; round < 400; ++round, ++seed) {
            // Leaves 64 to 575 bytes to grow into.
            const std::size_t maxSize = original.size() + 64 + seed % 512;
            Bytes a = original;
            a.resize(maxSize, 0xEE);
            const std::size_t made =
                fuzzsupport::mutateArchive(a.data(), original.size(), maxSize, seed, simpleMutate);
            if (made > maxSize) {
                std::printf("FAILED: mutant of %zu bytes in room for %zu\n", made, maxSize);
                ++failures;
                continue;
            }
            a.resize(made);
            // The CRCs are set in a copy, so that the counts below judge the mutant as
            // mutateArchive left it.
            Bytes fixed = a;
            fuzzsupport::fixHeaderCrcs(fixed.data(), fixed.size());
            if (!crcsHold(fixed)) {
                std::printf("FAILED: a header CRC is wrong after fixHeaderCrcs\n");
                ++failures;
            }
            ++structured;
            // Adds one per mutant that lists anything, however many entries it has.
            structuredListing += listed(a) > 0;

            changed += a != original;
        }
    }
    std::printf("%d mutants: %d changed, %d list entries\n", structured, changed,
                structuredListing);
    // Nine in ten must differ, in whole numbers: of 400 mutants, 360 changed pass and 359 fail.
    if (changed * 10 < structured * 9) {
        std::printf("FAILED: too many mutants are their seed unchanged\n");
        ++failures;
    }
    // Exactly half is still enough.
    if (structuredListing * 2 < structured) {
        std::printf("FAILED: most mutants no longer list any entry\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

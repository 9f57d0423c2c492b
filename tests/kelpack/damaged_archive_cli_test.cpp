// Damage that only the headers show: an archive cut short anywhere, and one
// flipped byte in any header field. l, t and x find every case the format
// lets them see and agree on the exit status; x never writes an entry under
// a name or with contents that the archive did not hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

struct Sample {
    Bytes bytes;
    std::vector<std::size_t> blockStarts;      // main header, then each file header
    std::map<std::string, std::string> files;  // name below the destination, contents
};

Sample threeFiles()
{
    Sample sample;
    ArchiveBuilder builder;
    const std::pair<const char*, const char*> entries[] = {
        {"alpha.txt", "first file"}, {"Docs\\beta.txt", "second"}, {"gamma.txt", "third one"}};
    sample.blockStarts.push_back(7);
    for (const auto& [name, text] : entries) {
        sample.blockStarts.push_back(builder.size());
        builder.storedFile(name, text);
        std::string path = name;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        sample.files[path] = text;
    }
    sample.bytes = builder.bytes();
    return sample;
}

// What x wrote: every file with its contents, relative to `out`.
std::map<std::string, std::string> extracted(const Sandbox& box, const std::string& out)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(box.root() / out))
        return files;
    for (const std::string& name : box.tree(out))
        if (name.back() != '/')
            files[name] = box.read(out + "/" + name);
    return files;
}

// Runs l, t and x on `bytes`; expects `status` from each and that x wrote
// only files of the intact archive, each with its own contents.
void expectEveryCommand(Sandbox& box, const Sample& sample, const Bytes& bytes, int status,
                        const std::string& what)
{
    const std::string archive = box.write("in/case.rar", bytes);
    fs::remove_all(box.root() / "out");
    for (const char* command : {"l", "t"}) {
        const clitest::CliResult result = box.run({command, archive});
        EXPECT_EQ(result.exitStatus, status) << command << " " << what << "\n" << result.err;
        if (status != 0) {
            EXPECT_NE(result.err, "") << command << " " << what;
        }
    }
    const clitest::CliResult result = box.run({"x", archive, "out"});
    EXPECT_EQ(result.exitStatus, status) << "x " << what << "\n" << result.err;
    for (const auto& [name, contents] : extracted(box, "out")) {
        const auto original = sample.files.find(name);
        ASSERT_NE(original, sample.files.end()) << what << ": wrote " << name;
        EXPECT_EQ(contents, original->second) << what << ": " << name;
    }
}

TEST(DamagedArchive, ACutAnywhereButBetweenBlocksIsFound)
{
    Sandbox box;
    const Sample sample = threeFiles();
    // A cut right after the main header or after a whole entry leaves an
    // archive that is whole in itself: the format keeps no count of its
    // entries, and these archives carry no end block.
    std::set<std::size_t> boundaries(sample.blockStarts.begin() + 1, sample.blockStarts.end());
    boundaries.insert(20);
    // The third file header starts at blockStarts[3]: cuts inside it
    // included.
    for (std::size_t cut = 0; cut < sample.bytes.size(); ++cut) {
        const Bytes bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<long>(cut));
        expectEveryCommand(box, sample, bytes, boundaries.count(cut) ? 0 : 1,
                           "cut at " + std::to_string(cut));
    }
    expectEveryCommand(box, sample, sample.bytes, 0, "whole");
    EXPECT_EQ(extracted(box, "out"), sample.files);
}

TEST(DamagedArchive, OneFlippedByteInAnyHeaderFieldIsFound)
{
    Sandbox box;
    const Sample sample = threeFiles();
    // Every byte from the marker to the end of the last header's name: the
    // main header's and each file header's fields, CRC and name included.
    std::vector<std::pair<std::size_t, std::size_t>> headers = {{0, 20}};
    for (std::size_t i = 1; i < sample.blockStarts.size(); ++i) {
        const std::size_t start = sample.blockStarts[i];
        const std::size_t headSize = sample.bytes[start + 5] | sample.bytes[start + 6] << 8;
        headers.emplace_back(start, start + headSize);
    }
    for (const auto& [from, to] : headers) {
        for (std::size_t at = from; at < to; ++at) {
            for (const std::uint8_t flip : {0x01, 0x80}) {
                Bytes bytes = sample.bytes;
                bytes[at] ^= flip;
                expectEveryCommand(box, sample, bytes, 1,
                                   "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
            }
        }
    }
}

TEST(DamagedArchive, EachKindOfDamageIsNamed)
{
    Sandbox box;
    const Sample sample = threeFiles();
    const std::size_t third = sample.blockStarts[3];
    Bytes cutInHeader(sample.bytes.begin(), sample.bytes.begin() + static_cast<long>(third + 20));
    Bytes cutInData(sample.bytes.begin(), sample.bytes.end() - 3);
    Bytes flippedName = sample.bytes;
    flippedName[third + 32] ^= 0x20;
    Bytes flippedMain = sample.bytes;
    flippedMain[10] ^= 0x08;  // the solid flag
    Bytes trailing = sample.bytes;
    trailing.insert(trailing.end(), 3, 0);

    const struct {
        const char* what;
        Bytes bytes;
        std::string message;  // after "kelpack: ARCHIVE: "
    } cases[] = {
        {"cut in header", cutInHeader,
         "the archive ends inside the block header at offset " + std::to_string(third) +
             ": it is cut short"},
        {"cut in data", cutInData, "gamma.txt: the packed data runs past the end of the archive"},
        {"flipped name", flippedName,
         "damaged block header at offset " + std::to_string(third) + " (its CRC does not match)"},
        {"flipped main header", flippedMain, "damaged main header (its CRC does not match)"},
        {"trailing bytes", trailing,
         "the archive ends inside the block header at offset " +
             std::to_string(sample.bytes.size())},
    };
    for (const auto& c : cases) {
        const std::string archive = box.write(std::string("in/") + c.what + ".rar", c.bytes);
        for (const char* command : {"l", "t", "x"}) {
            std::vector<std::string> args = {command, archive};
            if (std::string(command) == "x")
                args.push_back(std::string("out-") + c.what);
            const clitest::CliResult result = box.run(args);
            EXPECT_EQ(result.exitStatus, 1) << command << " " << c.what;
            EXPECT_TRUE(clitest::contains(result.err, "kelpack: " + archive + ": " + c.message))
                << command << " " << c.what << "\n"
                << result.err;
        }
    }
}

}  // namespace

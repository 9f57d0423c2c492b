/*
 * Checks a written archive in four stages, each returning text for the first difference it meets
 * and an empty string when there is none. The raw header bytes are checked first, without the
 * reader's parsing, so a wrong field shows even where the reader would tolerate it. The reader
 * then lists the archive, extracts each file by name, and walks all entries in one pass. Each
 * stage compares against the same input vector by position, so it must hold the entries in archive
 * order.
 */
#include "read_back.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "archive/archive_source.h"
#include "archive/crc32.h"
#include "archive/extract.h"
#include "archive/listing.h"
#include "archive/solid_walk.h"

namespace writer_test {

using pack::ArchiveInput;

namespace {

// Matches entries to inputs by their index in the walk. The first mismatch is kept in problem and
// answered with false.
class CompareVisitor : public EntryVisitor {
public:
    explicit CompareVisitor(const std::vector<ArchiveInput>& expected) : expected_(expected) {}
    EntryChoice choose(const WalkedEntry&) override { return EntryChoice::Extract; }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        // Counted before the checks, so the total includes an entry that fails them.
        ++delivered;
        const std::size_t i = static_cast<std::size_t>(entry.index);
        if (i >= expected_.size()) {
            problem = "walk delivered an extra entry";
            return false;
        }
        const ArchiveInput& e = expected_[i];
        if (status != EntryStatus::Ok) {
            problem = "walk: " + e.name + ": " + describeEntryStatus(status);
            return false;
        }
        // The size test comes first, so memcmp stays within both buffers, and empty entries never
        // pass it a pointer.
        if (size != e.data.size() || (size > 0 && std::memcmp(data, e.data.data(), size) != 0)) {
            problem = "walk: " + e.name + ": bytes differ";
            return false;
        }
        return true;
    }
    std::string problem;
    std::size_t delivered = 0;

private:
    const std::vector<ArchiveInput>& expected_;
};

std::uint16_t le16(const std::vector<std::uint8_t>& a, std::size_t at)
{
    return static_cast<std::uint16_t>(a[at] | a[at + 1] << 8);
}

// The upper half is widened before the shift, since a 16-bit value promoted to int could overflow
// when moved up 16 bits.
std::uint32_t le32(const std::vector<std::uint8_t>& a, std::size_t at)
{
    return le16(a, at) | static_cast<std::uint32_t>(le16(a, at + 2)) << 16;
}

// The fixed fields and header CRCs, read straight from the bytes.
std::string headerProblems(const std::vector<ArchiveInput>& ordered,
                           const std::vector<std::uint8_t>& a, bool solid, bool encrypted)
{
    std::ostringstream why;
    buildCrcTable();
    if (a.size() < 20 || std::memcmp(a.data(), "Rar!\x1A\x07\x00", 7) != 0)
        return "no marker";
    // The checksum covers bytes 9 to 19, all of the main header after its own CRC field, and only
    // its low 16 bits are stored.
    if ((crc32Of(a.data() + 9, 11) & 0xFFFF) != le16(a, 7))
        return "main header CRC";
    if (a[9] != 0x73 || le16(a, 12) != 13 || ((le16(a, 10) & 0x0008) != 0) != solid)
        return "main header fields";
    // The 7-byte marker and the 13-byte main header put the first entry at 20.
    std::size_t at = 20;
    bool packedSeen = false;
    for (const ArchiveInput& e : ordered) {
        const std::uint16_t flags = le16(a, at + 3);
        const std::uint16_t size = le16(a, at + 5);
        const std::uint32_t packSize = le32(a, at + 7);
        // Size is compared first, so the name range is well formed when it is read. A name of 11
        // bytes needs a header of 43.
        if (size != 32 + e.name.size() ||
            std::string(a.begin() + at + 32, a.begin() + at + size) != e.name)
            return e.name + ": header size or name";
        if ((crc32Of(a.data() + at + 2, size - 2u) & 0xFFFF) != le16(a, at))
            return e.name + ": header CRC";
        if (a[at + 15] != 2 || a[at + 24] != 20)
            return e.name + ": host or version";
        const std::uint32_t attributes = le32(a, at + 28);
        if (e.directory) {
            if (flags != 0x80E0 || attributes != 0x10 || packSize != 0)
                return e.name + ": directory fields";
        } else {
            const bool packed = a[at + 25] != 0x30;
            std::uint16_t want = 0x8080 | (encrypted ? 0x0004 : 0);
            // Solid applies only after an earlier non-empty packed file; stored (0x30) and empty
            // ones do not count. In an encrypted solid archive the first packed file wants 0x8084
            // and the next file 0x8094.
            if (solid && packedSeen)
                want |= 0x0010;
            if (flags != want) {
                why << e.name << ": flags " << std::hex << flags << " want " << want;
                return why.str();
            }
            if (attributes != 0x20)
                return e.name + ": attributes";
            if (encrypted && packSize % 16 != 0)
                return e.name + ": encrypted size not whole blocks";
            if (packed && !e.data.empty())
                packedSeen = true;
        }
        at += size + packSize;
    }
    // The entries must fill the archive exactly, so even an end block would be reported here.
    if (at != a.size())
        return "trailing bytes after the last entry";
    return {};
}

}  // namespace

std::string readBackProblems(const std::vector<ArchiveInput>& ordered,
                             const std::vector<std::uint8_t>& archive, const char* password,
                             bool solid)
{
    const bool encrypted = password != nullptr && *password != '\0';
    std::string problem = headerProblems(ordered, archive, solid, encrypted);
    if (!problem.empty())
        return "headers: " + problem;

    ArchiveSource source{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    ArchiveEntry* head = nullptr;
    const int count = listArchive(source, &head);
    std::size_t index = 0;
    for (ArchiveEntry* e = head; e != nullptr && problem.empty(); e = e->next, ++index) {
        if (index >= ordered.size() || ordered[index].name != e->name ||
            e->unpSize != ordered[index].data.size())
            problem = std::string("listing differs at ") + e->name;
    }
    // The message already holds its own copy of the name, so the list can go before the return.
    freeArchiveList(head);
    if (!problem.empty())
        return problem;
    // The loop above cannot notice a list that ends early; the count does.
    if (count != static_cast<int>(ordered.size()))
        return "listing count " + std::to_string(count);

    for (const ArchiveInput& e : ordered) {
        // Directories have no data to extract by name; the walk below still has to deliver them.
        if (e.directory)
            continue;
        std::uint8_t* out = nullptr;
        std::uint32_t size = 0;
        if (!extractEntry(&out, &size, e.name.c_str(), source, password))
            return "extractEntry failed for " + e.name;
        const bool same =
            size == e.data.size() && (size == 0 || std::memcmp(out, e.data.data(), size) == 0);
        // The comparison is finished by now, so the buffer is released on both outcomes.
        std::free(out);
        if (!same)
            return "extractEntry bytes differ for " + e.name;
    }

    CompareVisitor visitor(ordered);
    const WalkResult result = walkArchive(source, password, visitor);
    // Looked at before the result, because it names the entry that differed.
    if (!visitor.problem.empty())
        return visitor.problem;
    if (result != WalkResult::Completed || visitor.delivered != ordered.size())
        return "walk did not complete";
    return {};
}

}  // namespace writer_test

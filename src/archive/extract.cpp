#include "archive/extract.h"

#include <cstddef>
#include <cstring>

#include "archive/reader_state.h"
#include "archive/solid_walk.h"
#include "format/entry_name_rule.h"

namespace {

void copyBounded(char* destination, const char* text, std::size_t capacity)
{
    std::size_t length = std::strlen(text);
    if (length > capacity - 1)
        length = capacity - 1;  // longer names and passwords are cut
    std::memcpy(destination, text, length);
    destination[length] = '\0';
}

}  // namespace

int compareEntryNames(const char* wantedName, const char* storedName)
{
    unsigned char a[512];
    unsigned char b[512];
    const auto normalise = [](unsigned char* out, const char* in) {
        std::size_t i = 0;
        for (; in[i] != '\0' && i < 511; ++i) {
            out[i] = rar::foldEntryNameByte(static_cast<unsigned char>(in[i]));
        }
        out[i] = 0;
    };
    normalise(a, wantedName);
    normalise(b, storedName);
    for (std::size_t i = 0;; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
}

namespace {

// extractEntry on the one-pass walk: the first entry whose name matches is
// the one, and the walk ends there whatever came of it. Entries before it
// are decoded for the state in a solid archive (an unsupported version among
// them leaves the wanted one unreachable) and passed over by their sizes in
// a non-solid one.
class ByNameVisitor final : public EntryVisitor {
public:
    explicit ByNameVisitor(const char* wantedName) : wantedName_(wantedName) {}

    EntryChoice choose(const WalkedEntry& entry) override
    {
        return compareEntryNames(wantedName_, entry.name) == 0 ? EntryChoice::Extract
                                                               : EntryChoice::Skip;
    }
    bool deliver(const WalkedEntry&, EntryStatus status, const std::uint8_t*,
                 std::uint32_t size) override
    {
        extracted_ = status == EntryStatus::Ok;
        size_ = size;
        return false;
    }
    bool keepOutput(std::uint8_t* buffer) override
    {
        output_ = buffer;
        return true;
    }

    bool extracted() const { return extracted_; }
    std::uint8_t* output() const { return output_; }
    std::uint32_t size() const { return size_; }

private:
    const char* wantedName_;
    bool extracted_ = false;
    std::uint8_t* output_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace

int extractEntry(std::uint8_t** output, std::uint32_t* outputSize, const char* name,
                 ArchiveSource& source, const char* password)
{
    ReaderState& rs = readerState;
    copyBounded(rs.wantedName, name,
                sizeof rs.wantedName);  // longer names are cut, as stored ones are
    ByNameVisitor visitor(rs.wantedName);
    walkArchive(source, password, visitor);
    if (!visitor.extracted()) {
        *output = nullptr;
        *outputSize = 0;
        return 0;
    }
    *output = visitor.output();
    *outputSize = visitor.size();
    return 1;
}

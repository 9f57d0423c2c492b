#include "source_tree.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "format/block_layout.h"
#include "format/entry_name_rule.h"

namespace kelpack {

namespace fs = std::filesystem;
using pack::ArchiveInput;

namespace {

using rar::kMaxNameLength;  // what the reader keeps of a name
constexpr std::uintmax_t kMaxEntrySize = 0x7FFFFFFF;

std::uint32_t dosTimeFromTimeT(std::time_t t)
{
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0)
        return 0x00210000;
#else
    if (localtime_r(&t, &local) == nullptr)
        return 0x00210000;
#endif
    if (local.tm_year < 80)
        return 0x00210000;  // 1980-01-01 00:00:00
    if (local.tm_year > 207)
        local.tm_year = 207;
    return static_cast<std::uint32_t>(local.tm_year - 80) << 25 |
           static_cast<std::uint32_t>(local.tm_mon + 1) << 21 |
           static_cast<std::uint32_t>(local.tm_mday) << 16 |
           static_cast<std::uint32_t>(local.tm_hour) << 11 |
           static_cast<std::uint32_t>(local.tm_min) << 5 |
           static_cast<std::uint32_t>(local.tm_sec / 2);
}

std::uint32_t dosTimeOfPath(const fs::path& p)
{
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(p, ec);
    if (ec)
        return 0x00210000;
    // The two clocks differ by a whole number of seconds, which the two
    // readings of now() give to within a moment: rounded, so that a file
    // written on an even second is not taken for one a moment earlier (and
    // stored 2 s early).
    using std::chrono::seconds;
    const seconds clockOffset =
        std::chrono::round<seconds>(std::chrono::system_clock::now().time_since_epoch() -
                                    fs::file_time_type::clock::now().time_since_epoch());
    const seconds sinceEpoch =
        std::chrono::floor<seconds>(written.time_since_epoch()) + clockOffset;
    return dosTimeFromTimeT(static_cast<std::time_t>(sinceEpoch.count()));
}

// The name as the reader matches it: two names with the same key are one
// entry to it, and only the first could ever be found.
std::string matchKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(rar::foldEntryNameByte(static_cast<unsigned char>(c)));
    return key;
}

std::string archiveName(const fs::path& relative)
{
    std::string name;
    for (const fs::path& part : relative) {
        if (!name.empty())
            name += '\\';
        name += part.string();
    }
    return name;
}

bool readWhole(const fs::path& p, std::vector<std::uint8_t>& data, std::string& error)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        error = p.string() + ": " + ec.message();
        return false;
    }
    if (size > kMaxEntrySize) {
        error = p.string() + ": too large for the archive format (2 GB at most)";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        error = p.string() + ": cannot open for reading";
        return false;
    }
    data.resize(static_cast<std::size_t>(size));
    if (size > 0 &&
        !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) {
        error = p.string() + ": read failed";
        return false;
    }
    return true;
}

class Gatherer {
public:
    Gatherer(const std::string& skip, std::vector<ArchiveInput>& entries, std::string& error)
        : skip_(skip), entries_(entries), error_(error)
    {}

    bool add(const fs::path& source, const std::string& name, bool directory)
    {
        if (name.size() > kMaxNameLength) {
            error_ = source.string() + ": name longer than " + std::to_string(kMaxNameLength) +
                     " characters";
            return false;
        }
        const auto [first, isNew] = seen_.emplace(matchKey(name), source.string());
        if (!isNew) {
            error_ =
                source.string() + " and " + first->second +
                " would be one entry: the reader "
                "does not tell their names apart ('\\', '/' and '_' alike, letters in any case)";
            return false;
        }
        ArchiveInput e;
        e.name = name;
        e.directory = directory;
        e.dosTime = dosTimeOfPath(source);
        if (!directory && !readWhole(source, e.data, error_))
            return false;
        entries_.push_back(std::move(e));
        return true;
    }

    bool isSkipped(const fs::path& p) const
    {
        if (skip_.empty())
            return false;
        std::error_code ec;
        return fs::equivalent(p, fs::path(skip_), ec);
    }

    bool addFolder(const fs::path& root)
    {
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path p = it->path();
            const std::string name = archiveName(p.lexically_relative(root));
            const bool directory = it->is_directory(ec);
            if (ec)
                break;
            if (!directory && !it->is_regular_file(ec)) {
                error_ = p.string() + ": not a regular file or folder";
                return false;
            }
            if (isSkipped(p))
                continue;
            if (!add(p, name, directory))
                return false;
        }
        if (ec) {
            error_ = root.string() + ": " + ec.message();
            return false;
        }
        return true;
    }

private:
    std::string skip_;
    std::vector<ArchiveInput>& entries_;
    std::string& error_;
    std::map<std::string, std::string> seen_;  // match key -> the path that took it
};

}  // namespace

std::uint32_t dosTimeOf(const std::string& path) { return dosTimeOfPath(fs::path(path)); }

bool gatherEntries(const std::vector<std::string>& paths, const std::string& skip,
                   std::vector<ArchiveInput>& entries, std::string& error)
{
    Gatherer gatherer(skip, entries, error);
    for (const std::string& text : paths) {
        const fs::path p(text);
        std::error_code ec;
        const fs::file_status status = fs::status(p, ec);
        if (ec || !fs::exists(status)) {
            error = text + ": no such file or folder";
            return false;
        }
        if (fs::is_directory(status)) {
            if (!gatherer.addFolder(p))
                return false;
        } else if (fs::is_regular_file(status)) {
            if (!gatherer.add(p, p.filename().string(), false))
                return false;
        } else {
            error = text + ": not a regular file or folder";
            return false;
        }
    }
    orderEntries(entries);
    return true;
}

}  // namespace kelpack

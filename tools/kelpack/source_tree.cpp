#include "source_tree.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <map>
#include <system_error>

#include "format/block_layout.h"
#include "format/entry_name_rule.h"
#include "host_path.h"
#include "name_code_page.h"
#include "source_file.h"

namespace kelpack {

namespace fs = std::filesystem;
using pack::ArchiveInput;

namespace {

using rar::kMaxEntrySize;
using rar::kMaxNameLength;  // what the reader keeps of a name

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

std::string joinName(const std::string& folder, const std::string& part)
{
    return folder.empty() ? part : folder + '\\' + part;
}

std::string kindOfSpecialFile(const fs::file_status& status)
{
    switch (status.type()) {
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not a regular file or folder";
    }
}

// Why a path whose status cannot be had is skipped.
std::string whyNotThere(bool isLink, const std::error_code& ec)
{
    if (!isLink)
        return "cannot be examined: " + ec.message();
    if (ec == std::errc::too_many_symbolic_link_levels)
        return "a link that loops: never reaches a file";
    if (!ec || ec == std::errc::no_such_file_or_directory)
        return "a dangling link: its target does not exist";
    return "a link whose target cannot be examined: " + ec.message();
}

class Planner {
public:
    Planner(const std::vector<fs::path>& leaveOut, const NameCodePage& page, SourcePlan& plan,
            std::string& error)
        : leaveOut_(leaveOut), page_(page), plan_(plan), error_(error)
    {}

    // The archive's name for the last part of `source`: its bytes in the
    // code page. False (and skipped) when the page cannot hold it.
    bool namePart(const fs::path& source, std::string& part)
    {
        if (page_.encode(utf8Of(source.filename()), part))
            return true;
        skip(source, "its name has a character that code page " + std::to_string(page_.number()) +
                         " cannot hold (-cp chooses another page), not stored");
        return false;
    }

    // Anything at `source` (a file, a folder with its contents, a link to
    // either), stored as `name`. False only for what stops the run.
    bool addPath(const fs::path& source, const std::string& name)
    {
        std::error_code ec;
        const fs::file_status own = fs::symlink_status(source, ec);
        if (ec) {
            skip(source, "cannot be examined: " + ec.message());
            return true;
        }
        const fs::file_status target = fs::status(source, ec);
        if (ec || !fs::exists(target)) {
            skip(source, whyNotThere(fs::is_symlink(own), ec));
            return true;
        }
        if (isLeftOut(source))
            return true;
        if (fs::is_directory(target))
            return addFolder(source, name);
        if (!fs::is_regular_file(target)) {
            skip(source, kindOfSpecialFile(target) + ", not stored");
            return true;
        }
        return addFile(source, name);
    }

    // The contents of a folder named on the command line, named relative
    // to it.
    bool addRoot(const fs::path& folder)
    {
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        if (ec) {
            skip(folder, "cannot be examined: " + ec.message());
            return true;
        }
        return addContents(folder, real, "");
    }

private:
    void skip(const fs::path& source, const std::string& reason)
    {
        plan_.skipped.push_back({utf8Of(source), reason});
    }

    bool isLeftOut(const fs::path& p) const
    {
        for (const fs::path& out : leaveOut_) {
            std::error_code ec;
            if (fs::equivalent(p, out, ec))
                return true;
        }
        return false;
    }

    bool checkNameLength(const fs::path& source, const std::string& name)
    {
        if (name.size() <= kMaxNameLength)
            return true;
        error_ = utf8Of(source) + ": name longer than the " + std::to_string(kMaxNameLength) +
                 " characters the archive's reader keeps";
        return false;
    }

    // Takes the name for `source`, or says which path holds it already.
    bool claimName(const fs::path& source, const std::string& name)
    {
        const auto [holder, isNew] = seen_.emplace(matchKey(name), utf8Of(source));
        if (!isNew)
            skip(source, "its name is the same to the archive's reader as that of " +
                             holder->second +
                             " ('\\', '/' and '_' alike, letters in any case), not stored");
        return isNew;
    }

    bool addFolder(const fs::path& source, const std::string& name)
    {
        std::error_code ec;
        const fs::path real = fs::canonical(source, ec);
        if (ec) {
            skip(source, "cannot be examined: " + ec.message());
            return true;
        }
        // A link to a folder that holds it would be walked without end.
        for (const fs::path& ancestor : ancestors_) {
            if (ancestor == real) {
                skip(source, "a link to the folder " + utf8Of(real) +
                                 " that holds it (a loop), not followed");
                return true;
            }
        }
        if (!checkNameLength(source, name))
            return false;
        if (!claimName(source, name))
            return true;
        PlannedEntry entry;
        entry.source = source;
        entry.input.name = name;
        entry.input.directory = true;
        entry.input.dosTime = dosTimeOfPath(source);
        plan_.entries.push_back(std::move(entry));
        return addContents(source, real, name);
    }

    bool addContents(const fs::path& folder, const fs::path& real, const std::string& name)
    {
        std::error_code ec;
        std::vector<fs::path> children;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        if (ec) {
            skip(folder, "its contents cannot be listed: " + ec.message());
            return true;
        }
        // Sorted, so that the first of two names the reader counts as one
        // is the same on every run.
        std::sort(children.begin(), children.end());
        ancestors_.push_back(real);
        for (const fs::path& child : children) {
            std::string part;
            if (!namePart(child, part))
                continue;
            if (!addPath(child, joinName(name, part))) {
                ancestors_.pop_back();
                return false;
            }
        }
        ancestors_.pop_back();
        return true;
    }

    bool addFile(const fs::path& source, const std::string& name)
    {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(source, ec);
        if (ec) {
            skip(source, "cannot be examined: " + ec.message());
            return true;
        }
        if (size > kMaxEntrySize) {
            error_ = utf8Of(source) + ": " + std::to_string(size) +
                     " bytes, more than an archive entry can hold (" +
                     std::to_string(kMaxEntrySize) + ")";
            return false;
        }
        if (!checkNameLength(source, name))
            return false;
        if (!claimName(source, name))
            return true;
        PlannedEntry entry;
        entry.source = source;
        entry.input.name = name;
        entry.input.dosTime = dosTimeOfPath(source);
        entry.input.readOnly = isReadOnlyFile(source);
        entry.size = size;
        plan_.entries.push_back(std::move(entry));
        return true;
    }

    const std::vector<fs::path>& leaveOut_;
    const NameCodePage& page_;
    SourcePlan& plan_;
    std::string& error_;
    std::map<std::string, std::string> seen_;  // match key -> the path that took it
    std::vector<fs::path> ancestors_;          // real paths of the folders being walked
};

}  // namespace

std::uint32_t dosTimeOf(const std::string& path) { return dosTimeOfPath(fs::path(path)); }

bool planEntries(const std::vector<std::string>& paths, const std::vector<fs::path>& leaveOut,
                 const NameCodePage& page, SourcePlan& plan, std::string& error)
{
    Planner planner(leaveOut, page, plan, error);
    for (const std::string& text : paths) {
        const fs::path p = hostPath(text);
        std::error_code ec;
        // A path the user typed that names nothing at all (not even a
        // dangling link) is a mistake in the command, not a tree's oddity.
        if (fs::symlink_status(p, ec).type() == fs::file_type::not_found) {
            error = text + ": no such file or folder";
            return false;
        }
        if (fs::is_directory(fs::status(p, ec))) {
            if (!planner.addRoot(p))
                return false;
            continue;
        }
        std::string name;
        if (planner.namePart(p, name) && !planner.addPath(p, name))
            return false;
    }
    return true;
}

std::vector<ArchiveInput> readPlannedEntries(SourcePlan& plan)
{
    std::vector<ArchiveInput> entries;
    entries.reserve(plan.entries.size());
    for (PlannedEntry& planned : plan.entries) {
        ArchiveInput entry = std::move(planned.input);
        std::string problem;
        if (!entry.directory && !readWholeFile(planned.source, planned.size, entry.data, problem)) {
            plan.skipped.push_back({utf8Of(planned.source), problem + ", not stored"});
            continue;
        }
        entries.push_back(std::move(entry));
    }
    plan.entries.clear();
    orderEntries(entries);
    return entries;
}

void checkPlannedEntries(SourcePlan& plan)
{
    std::vector<PlannedEntry> kept;
    kept.reserve(plan.entries.size());
    for (PlannedEntry& planned : plan.entries) {
        std::string problem;
        if (!planned.input.directory && !checkSourceFile(planned.source, planned.size, problem)) {
            plan.skipped.push_back({utf8Of(planned.source), problem + ", not stored"});
            continue;
        }
        kept.push_back(std::move(planned));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const PlannedEntry& a, const PlannedEntry& b) {
        return pack::comesFirstInArchive(a.input, b.input);
    });
    plan.entries = std::move(kept);
}

bool gatherEntries(const std::vector<std::string>& paths, const std::string& skip,
                   std::vector<ArchiveInput>& entries, std::string& error)
{
    SourcePlan plan;
    std::vector<fs::path> leaveOut;
    if (!skip.empty())
        leaveOut.push_back(hostPath(skip));
    if (!planEntries(paths, leaveOut, NameCodePage(), plan, error))
        return false;
    entries = readPlannedEntries(plan);
    if (!plan.skipped.empty()) {
        error = plan.skipped.front().path + ": " + plan.skipped.front().reason;
        return false;
    }
    return true;
}

}  // namespace kelpack

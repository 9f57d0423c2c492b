/*
 * Judges and compares paths purely as text, without touching the disk, so links and short names
 * are not resolved here. Comparisons drop one trailing backslash and fold ASCII letters, and
 * PathSet builds its keys in the same way, so it agrees with samePath. The containment test does
 * not interpret "..", so paths from a log should pass isPlainAbsolutePath first.
 */
#include "path_rules.h"

#include "install/entry_name_check.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace path_rules {

namespace {

char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Does no bounds checks: the caller must make sure that a has length characters from aFrom on and
// that b has at least length.
bool equalNoCase(const std::string& a, std::size_t aFrom, const std::string& b, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (foldAscii(a[aFrom + i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Counts backslashes after trimming, so "C:\A\B" and "C:\A\B\" both have depth 2.
std::size_t depthOf(const std::string& path)
{
    const std::string trimmed = withoutTrailingBackslash(path);
    return static_cast<std::size_t>(std::count(trimmed.begin(), trimmed.end(), '\\'));
}

}  // namespace

bool isPlainAbsolutePath(const std::string& path)
{
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') {
        return false;
    }
    const char drive = foldAscii(path[0]);
    if (drive < 'A' || drive > 'Z') {
        return false;
    }
    // The search for ':' starts at index 2 to skip the drive's own colon.
    if (path.find_first_of("/*?\"<>|", 0) != std::string::npos ||
        path.find(':', 2) != std::string::npos) {
        return false;
    }
    // Components between backslashes, from after "X:\".
    std::size_t start = 3;
    // A bare "C:\" never enters the loop and is accepted. In "C:\A\" start reaches the size after
    // "A", so the final backslash yields no empty part, while "C:\A\\B" does yield one and is
    // refused.
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        // The same rule as setup.exe's for the names it writes: no "..",
        // no trailing dot or blank, no device name.
        if (part.empty() || !installpath::isSafeComponent(part.data(), part.data() + part.size())) {
            return false;
        }
        // The unsigned type keeps bytes from 0x80 up from turning negative and being refused as
        // control characters.
        for (unsigned char c : part) {
            if (c < 0x20) {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

std::string withoutTrailingBackslash(const std::string& path)
{
    // The size test keeps "C:\" whole, since "C:" alone means the current directory on that drive.
    if (path.size() > 3 && path.back() == '\\') {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

bool samePath(const std::string& a, const std::string& b)
{
    const std::string left = withoutTrailingBackslash(a);
    const std::string right = withoutTrailingBackslash(b);
    return left.size() == right.size() && equalNoCase(left, 0, right, right.size());
}

bool isDriveRoot(const std::string& folder)
{
    const std::string trimmed = withoutTrailingBackslash(folder);
    return (trimmed.size() == 2 || (trimmed.size() == 3 && trimmed[2] == '\\')) &&
           trimmed[1] == ':';
}

bool isInside(const std::string& path, const std::string& folder)
{
    std::string prefix = withoutTrailingBackslash(folder);
    if (prefix.empty()) {
        return false;
    }
    // The closing backslash keeps "C:\Apple\x" from counting as inside "C:\App". A drive root
    // already ends in one.
    if (prefix.back() != '\\') {
        prefix += '\\';
    }
    // Trimming path as well keeps "C:\App\" from counting as inside "C:\App".
    const std::string inner = withoutTrailingBackslash(path);
    return inner.size() > prefix.size() && equalNoCase(inner, 0, prefix, prefix.size());
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           equalNoCase(text, text.size() - suffix.size(), suffix, suffix.size());
}

bool PathSet::insert(const std::string& path)
{
    std::string key = withoutTrailingBackslash(path);
    for (char& c : key) {
        c = foldAscii(c);
    }
    return keys_.insert(key).second;
}

// Puts subfolders ahead of the folders that hold them, because a folder can be removed only once
// it is empty. From "C:\A", "C:\A\B\C" and "c:\a\" come "C:\A\B\C" and then "C:\A": the third
// repeats the first, whose spelling is kept.
std::vector<std::string> deepestFirst(const std::vector<std::string>& folders)
{
    std::vector<std::pair<std::size_t, std::string>> unique;
    PathSet seen;
    for (const std::string& folder : folders) {
        if (seen.insert(folder)) {
            unique.emplace_back(depthOf(folder), folder);
        }
    }
    // The sort must be stable to keep folders of equal depth in the order of their first
    // appearance.
    std::stable_sort(
        unique.begin(), unique.end(),
        [](const std::pair<std::size_t, std::string>& a,
           const std::pair<std::size_t, std::string>& b) { return a.first > b.first; });
    std::vector<std::string> ordered;
    ordered.reserve(unique.size());
    for (auto& entry : unique) {
        ordered.push_back(std::move(entry.second));
    }
    return ordered;
}

}  // namespace path_rules

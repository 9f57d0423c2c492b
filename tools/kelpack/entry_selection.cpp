/*
 * Decides once, in the constructor, which entries the patterns take, and keeps the answer as one
 * flag per entry. A first pass tests every pattern against each name and its leading folders, and
 * collects the folders above the entries taken; a second pass adds the entries of those folders.
 * Patterns that took nothing are kept for the caller to report.
 */
#include "entry_selection.h"

#include <set>

#include "format/entry_name_rule.h"

namespace kelpack {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool sameByte(char a, char b)
{
    return rar::foldEntryNameByte(static_cast<unsigned char>(a)) ==
           rar::foldEntryNameByte(static_cast<unsigned char>(b));
}

// The name and each of its leading folders ("a\b\c": "a", "a\b", "a\b\c").
std::vector<std::string> nameAndFoldersAbove(const std::string& name)
{
    std::vector<std::string> prefixes;
    // A separator at position 0 yields no prefix, as it would be empty. A trailing one yields the
    // name both without and with it: "a\" gives "a" and "a\".
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isSeparator(name[i]) && i > 0)
            prefixes.push_back(name.substr(0, i));
    }
    prefixes.push_back(name);
    return prefixes;
}

// The name as the reader compares names, for a lookup by equality.
std::string folded(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        c = static_cast<char>(rar::foldEntryNameByte(static_cast<unsigned char>(c)));
    return out;
}

std::string withoutTrailingSeparators(std::string text)
{
    // A text that is only separators keeps one of them rather than becoming empty.
    while (text.size() > 1 && isSeparator(text.back()))
        text.pop_back();
    return text;
}

}  // namespace

bool matchesPattern(const std::string& pattern, const std::string& name)
{
    // The usual greedy match: on a mismatch, let the last '*' take one
    // character more.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a '*' in the pattern stays a wildcard even
        // where the name itself has a '*'.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && ((pattern[p] == '?' && !isSeparator(name[n])) ||
                                          (pattern[p] != '?' && sameByte(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            // With "*.txt" and "a.b.txt" the first '.' matches, then 'b' fails against 't'; the
            // star takes one character more and matching resumes at 'b', until ".txt" fits the
            // end.
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over may stand for nothing, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

EntrySelection::EntrySelection(const std::vector<std::string>& patterns,
                               const std::vector<ListedEntry>& entries)
    : everything_(patterns.empty()), chosen_(entries.size(), false)
{
    // The flags stay false here; selected() answers from everything_ first.
    if (everything_)
        return;
    std::vector<bool> used(patterns.size(), false);
    std::set<std::string> foldersAbove;  // folded
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::vector<std::string> prefixes = nameAndFoldersAbove(entries[i].name);
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            const std::string pattern = withoutTrailingSeparators(patterns[k]);
            for (const std::string& prefix : prefixes) {
                if (matchesPattern(pattern, prefix)) {
                    chosen_[i] = true;
                    used[k] = true;
                    // Leaves only the prefixes: the remaining patterns are still tried, or one
                    // that overlaps an earlier one would be reported as unmatched.
                    break;
                }
            }
        }
        if (chosen_[i]) {
            // Stops short of the last prefix, which is the name itself and not a folder above it.
            for (std::size_t k = 0; k + 1 < prefixes.size(); ++k)
                foldersAbove.insert(folded(prefixes[k]));
        }
    }
    // Needs the complete set, since a folder's entry may stand before or after its contents. For
    // the pattern "a\b\c.txt" this adds the folder entries "a" and "a\b".
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!chosen_[i] && entries[i].isDirectory() &&
            foldersAbove.count(folded(withoutTrailingSeparators(entries[i].name))) != 0)
            chosen_[i] = true;
    }
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        if (!used[k])
            unmatched_.push_back(patterns[k]);
    }
}

}  // namespace kelpack

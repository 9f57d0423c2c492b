// Pure rules about the paths that Uninstall.ini holds: which ones are plain
// absolute paths, which lie inside a folder, and in which order folders are
// removed. No platform header, so that any build can test them. Comparisons
// fold the ASCII letters A to Z only, as the file system does for them; other
// bytes must match exactly.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace path_rules {

// A drive path "X:\..." with backslashes only, no empty component (a
// single trailing backslash is allowed), every component one that setup.exe
// would write (installpath::isSafeComponent: no "..", no trailing dot or
// blank, no device name), and none of the characters * ? " < > | nor a ':'
// past the drive (no stream names).
bool isPlainAbsolutePath(const std::string& path);

// The path with one trailing backslash removed, unless it is a drive root.
std::string withoutTrailingBackslash(const std::string& path);

// True when a and b name the same path, ignoring the case of A to Z and a
// trailing backslash.
bool samePath(const std::string& a, const std::string& b);

// True for "X:\" (with or without the backslash): a folder that holds the
// whole drive.
bool isDriveRoot(const std::string& folder);

// True when path lies strictly below folder (folder itself is not inside).
bool isInside(const std::string& path, const std::string& folder);

// The file name part: everything after the last backslash.
std::string fileNameOf(const std::string& path);

// True when the text ends with the suffix, ignoring the case of A to Z.
bool endsWithNoCase(const std::string& text, const std::string& suffix);

// A set of paths in the sense of samePath, in constant time per path: a log
// of thousands of lines must not cost a comparison of every line with every
// other.
class PathSet {
public:
    // True when the path was not in the set yet.
    bool insert(const std::string& path);

private:
    std::unordered_set<std::string> keys_;  // folded A to Z, no trailing backslash
};

// The folders, each once (same path in the sense of samePath), deepest first;
// folders of equal depth keep the order of their first appearance.
std::vector<std::string> deepestFirst(const std::vector<std::string>& folders);

}  // namespace path_rules

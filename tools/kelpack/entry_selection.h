#pragma once
// Which entries `x ARCHIVE DESTDIR NAME...` extracts. A NAME is matched as
// the reader matches names ('\' and '/' alike, ASCII letters in either
// case), with '*' for any run of characters (separators included) and '?'
// for one character other than a separator. A NAME that matches a folder, or
// the leading folders of an entry's name, takes in everything below it; the
// folders above each entry taken are taken too, so that their times and
// attributes come back.

#include <string>
#include <vector>

#include "header_listing.h"

namespace kelpack {

// Whether `pattern` matches the whole of `name`.
bool matchesPattern(const std::string& pattern, const std::string& name);

class EntrySelection {
public:
    // No patterns: every entry.
    EntrySelection(const std::vector<std::string>& patterns,
                   const std::vector<ListedEntry>& entries);

    bool selected(std::size_t index) const { return everything_ || chosen_.at(index); }

    // The patterns that matched no entry, in the order given.
    const std::vector<std::string>& unmatched() const { return unmatched_; }

private:
    bool everything_;
    std::vector<bool> chosen_;
    std::vector<std::string> unmatched_;
};

}  // namespace kelpack

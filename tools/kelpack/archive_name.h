#pragma once
// Entry names between the host and the archive's code page: the name `a`
// stores for a path, the host names `x` creates for an entry, and the text
// every command shows for one.

#include <filesystem>
#include <string>
#include <vector>

#include "name_code_page.h"

namespace kelpack {

// The parts of `relative` in the page, joined by '\'. False when a part
// holds a character the page has no byte for.
bool archiveNameOf(const std::filesystem::path& relative, const NameCodePage& page,
                   std::string& name);

// The checked parts of an entry name (the page's bytes) as UTF-8 host names.
// False when a part holds a byte the page leaves undefined.
bool hostPartsOf(const std::vector<std::string>& parts, const NameCodePage& page,
                 std::vector<std::string>& hostParts);

// A name as text for the terminal: UTF-8, undefined bytes as \xNN, and
// control characters escaped so that no name can steer the terminal.
std::string displayName(const std::string& name, const NameCodePage& page);

}  // namespace kelpack

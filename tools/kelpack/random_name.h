#pragma once
// Names for temporary files that nobody can guess and place a link at in
// advance.

#include <string>

namespace kelpack {

// Twelve hex digits from the system's random source.
std::string randomSuffix();

}  // namespace kelpack

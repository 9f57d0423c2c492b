#pragma once
// Paths of the installation are composed by plain concatenation into fixed
// buffers. These helpers do that concatenation and refuse, instead of writing
// past the buffer, a result that does not fit. Portable: no Windows header.

#include <cstddef>

namespace installpath {

constexpr std::size_t kPathSize = 260;       // every path of the run, terminator included
constexpr std::size_t kEntryPathSize = 360;  // installDir + an archive entry's name

// Writes first + second + third into `out` (capacity bytes, terminator
// included). Returns false, leaving `out` empty, when the text does not fit.
bool compose(char* out, std::size_t capacity, const char* first, const char* second = "",
             const char* third = "");

// Appends `text` to the terminated text in `out`. Returns false and leaves
// `out` unchanged when the result would not fit.
bool append(char* out, std::size_t capacity, const char* text);

// The installation directory must end in a backslash before anything is
// composed from it. An empty directory stays empty (every path becomes
// relative); one that already ends in '\' stays as it is. Returns false,
// leaving `dir` unchanged, when there is no room for the backslash.
bool ensureTrailingBackslash(char* dir, std::size_t capacity);

// The shortcut's working directory: `target` cut at its last backslash, the
// backslash dropped. A path without one stays whole; one whose only
// backslash is its first character becomes empty. `out` has `capacity` bytes;
// the result is never longer than `target`, so a capacity of at least
// strlen(target) + 1 always fits. Returns false, `out` empty, otherwise.
bool workingDirectoryOf(char* out, std::size_t capacity, const char* target);

}  // namespace installpath

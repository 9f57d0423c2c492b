/*
 * Joins path texts in fixed char buffers by measuring every piece before the first byte is
 * written, so a result that does not fit is refused and not cut short. The backslash helper goes
 * through append and so shares its size test; the others copy for themselves. Inputs must be
 * terminated, as strlen sets the lengths.
 */
#include "install/bounded_path.h"

#include <cstring>

namespace installpath {

bool compose(char* out, std::size_t capacity, const char* first, const char* second,
             const char* third)
{
    if (capacity == 0)
        return false;
    const std::size_t a = std::strlen(first);
    const std::size_t b = std::strlen(second);
    const std::size_t c = std::strlen(third);
    // Equality is refused too, as the terminator needs a byte: capacity 260 takes at most 259
    // characters.
    if (a + b + c >= capacity) {
        out[0] = '\0';
        return false;
    }
    // memmove: a caller may compose a buffer from its own contents.
    std::memmove(out, first, a);
    std::memcpy(out + a, second, b);
    std::memcpy(out + a + b, third, c);
    out[a + b + c] = '\0';
    return true;
}

bool append(char* out, std::size_t capacity, const char* text)
{
    const std::size_t used = std::strlen(out);
    const std::size_t added = std::strlen(text);
    if (used + added >= capacity)
        return false;
    std::memcpy(out + used, text, added + 1);
    return true;
}

bool ensureTrailingBackslash(char* dir, std::size_t capacity)
{
    const std::size_t length = std::strlen(dir);
    if (length == 0 || dir[length - 1] == '\\')
        return true;
    return append(dir, capacity, "\\");
}

bool workingDirectoryOf(char* out, std::size_t capacity, const char* target)
{
    const char* last = std::strrchr(target, '\\');
    const std::size_t length =
        last != nullptr ? static_cast<std::size_t>(last - target) : std::strlen(target);
    if (length >= capacity) {
        if (capacity > 0)
            out[0] = '\0';
        return false;
    }
    // For "C:\a\b.exe" the length is 4, giving "C:\a"; memmove lets out and target overlap.
    std::memmove(out, target, length);
    out[length] = '\0';
    return true;
}

}  // namespace installpath

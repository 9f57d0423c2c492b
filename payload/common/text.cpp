/*
 * Trims text by locating its outermost characters other than blank and tab.
 */
#include "text.h"

std::string trimmed(const char* text)
{
    std::string value = text != nullptr ? text : "";
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    // Both ends count: " ab " gives 2 - 1 + 1 = 2 characters.
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

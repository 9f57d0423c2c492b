#include "install/log_numbering.h"

#include <climits>

namespace uninstalllog {

int nextLineNumber(const char* countText)
{
    const char* p = countText;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= INT_MAX)  // past it the value is held; it can no longer overflow
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value < INT_MIN)
        value = INT_MIN;
    if (value >= INT_MAX)
        return INT_MAX;  // no wrap to a negative line number
    return static_cast<int>(value) + 1;
}

std::string lineKey(int number) { return std::to_string(number); }

}  // namespace uninstalllog

/*
 * Builds the wizard's path texts and turns typed numbers into bounded ints; the functions share no
 * state.
 */
#include "wizard_text.h"

#include <climits>
#include <cstring>

namespace {

const char kProductFolder[] = "Kelmira\\";

bool isBlank(char c)
{
    // The blanks that the C library's isspace accepts in the default locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool appendProductFolder(char* path, std::size_t bufferSize)
{
    std::size_t length = std::strlen(path);
    if (length == 0)
        return true;
    const bool needsSeparator = path[length - 1] != '\\';
    const std::size_t resultLength =
        length + (needsSeparator ? 1 : 0) + (sizeof kProductFolder - 1);
    // resultLength leaves out the terminator, so equality is already one char too many: "D:\Apps"
    // gives 7 + 1 + 8 = 16 and needs a buffer of 17.
    if (resultLength >= bufferSize)
        return false;
    if (needsSeparator)
        path[length++] = '\\';
    std::memcpy(path + length, kProductFolder, sizeof kProductFolder);  // with the terminator
    return true;
}

std::string defaultTimeshiftFile(const char* installDir)
{
    std::string file = installDir;
    if (file.empty() || file.back() != '\\')
        file += '\\';
    file += "timeshift.dat";
    return file;
}

int parseDecimal(const char* text)
{
    while (isBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Holding the value at 2147483648 after each digit keeps the next multiplication inside
        // long long, however many digits follow, and still lets "-2147483648" come out exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

bool capBufferSize(int typedMB, int physicalMB, int& capped)
{
    // The half rounds down, so 255 MB allows 127; capped is left untouched when the typed value
    // fits.
    const int half = physicalMB / 2;
    if (typedMB <= half)
        return false;
    capped = half;
    return true;
}

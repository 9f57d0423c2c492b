/*
 * Turns raw header values into the text of a listing line. Each function works on its arguments
 * alone and keeps no state, so they can be called in any order.
 */
#include "entry_format.h"

#include <cstdio>

namespace kelpack {

std::string formatAttributes(std::uint32_t attributes)
{
    struct Bit {
        std::uint32_t mask;
        char letter;
    };
    const Bit bits[] = {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x10, 'D'}, {0x20, 'A'}};
    std::string text;
    for (const Bit& bit : bits)
        text += (attributes & bit.mask) ? bit.letter : '.';
    return text;
}

std::string formatMethod(std::uint8_t method)
{
    if (method == 0x30)
        return "stored";
    char text[8];
    // The method byte is an ASCII digit, so within this range it prints as itself: 0x33 gives
    // "m3".
    if (method >= 0x31 && method <= 0x35)
        std::snprintf(text, sizeof text, "m%c", static_cast<char>(method));
    else
        std::snprintf(text, sizeof text, "0x%02X", method);
    return text;
}

std::string formatRatio(std::uint64_t packed, std::uint64_t unpacked)
{
    if (unpacked == 0)
        return "-";
    // Adding half the divisor rounds to nearest: 2 packed of 3 unpacked is (200 + 1) / 3 = 67.
    const std::uint64_t percent = (packed * 100 + unpacked / 2) / unpacked;
    return std::to_string(percent) + "%";
}

std::string countOf(std::uint64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string printableName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte
        // below.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            // High half first: byte 0x1B comes out as \x1B.
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kelpack

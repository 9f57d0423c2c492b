/*
 * Splits a packed 32-bit DOS time into its fields and derives both the listing text and the time_t
 * from that one split. The split checks nothing, so the text shows impossible fields as they are,
 * while the conversion rejects them.
 */
#include "dos_time.h"

#include <cstdio>

namespace kelpack {

DosDateTime decodeDosTime(std::uint32_t fileTime)
{
    const std::uint32_t date = fileTime >> 16;
    const std::uint32_t time = fileTime & 0xFFFFu;
    DosDateTime t;
    // A date half of 0x5A21 gives 45, 1 and 1 from these shifts: 1 January 2025.
    t.year = 1980 + static_cast<int>(date >> 9);
    t.month = static_cast<int>((date >> 5) & 0x0F);
    t.day = static_cast<int>(date & 0x1F);
    t.hour = static_cast<int>(time >> 11);
    t.minute = static_cast<int>((time >> 5) & 0x3F);
    // Five bits of two-second steps reach 62, which is why the seconds still need a check before
    // conversion.
    t.second = static_cast<int>(time & 0x1F) * 2;
    return t;
}

std::string formatDosTime(std::uint32_t fileTime)
{
    const DosDateTime t = decodeDosTime(fileTime);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

bool dosTimeToTimeT(std::uint32_t fileTime, std::time_t& result)
{
    const DosDateTime t = decodeDosTime(fileTime);
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return false;
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;  // let the zone rules say whether summer time applies
    const std::time_t converted = std::mktime(&local);
    // The earliest year is 1980, so -1 cannot be a real result here, only a failure.
    if (converted == static_cast<std::time_t>(-1))
        return false;
    // mktime normalises 31 February into March; such a date is not real.
    if (local.tm_mday != t.day)
        return false;
    result = converted;
    return true;
}

}  // namespace kelpack

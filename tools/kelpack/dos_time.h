#pragma once
// The DOS date and time of an archive entry: date in the high 16 bits
// (day 0-4, month 5-8, year since 1980 9-15), time in the low 16 bits
// (seconds/2 0-4, minutes 5-10, hours 11-15). It is local time.

#include <cstdint>
#include <ctime>
#include <string>

namespace kelpack {

struct DosDateTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

DosDateTime decodeDosTime(std::uint32_t fileTime);

// "YYYY-MM-DD HH:MM:SS", with the fields as stored even when they name no
// real date, so that a listing shows what the archive holds.
std::string formatDosTime(std::uint32_t fileTime);

// Converts to a time_t through the host's local time zone. False when the
// fields name no real date and time.
bool dosTimeToTimeT(std::uint32_t fileTime, std::time_t& result);

}  // namespace kelpack

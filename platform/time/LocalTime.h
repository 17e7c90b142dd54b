// Calendar records of the old platform and the conversions between UTC, the local time zone
// ($TZ or the system's zone) and text, over the C library.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace plat::time
{

// Seconds since 1904-01-01 00:00:00 in 48 bits, with a fraction in 1/65536 second.
struct UTCDateTime
{
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;
};

// The same layout counting local wall-clock time.
struct LocalDateTime
{
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;
};

// Calendar fields (tm_year from 1900, tm_mon 0-11) of UTC wall-clock fields read as local
// time, and back. False when the C library cannot represent the time.
bool utcToLocal(const std::tm& utc, std::tm& local);
bool localToUtc(const std::tm& local, std::tm& utc);

// strftime in the user's time locale (LC_ALL, LC_TIME, LANG; "C" when that locale is not
// installed). "" when the text does not fit 256 bytes.
std::string formatInUserLocale(const std::tm& fields, const char* format);

} // namespace plat::time

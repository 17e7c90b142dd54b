/*
 * Turns platform time records and POSIX seconds into calendar times, moves these between UTC and
 * local time, and formats them for the user. The makeFrom() overloads all end in
 * fromPosixSeconds(), which works in whole seconds from 1970. Zone conversion and text both go
 * through std::tm, filled by fieldsOf(), because the platform functions take that form. Special
 * values are turned away before their fields are read.
 */
#include "gp/src/DateTime.h"

#include <cstdint>

namespace QV::GP
{

namespace bg = boost::gregorian;
namespace bpt = boost::posix_time;

const bpt::ptime s_time_t_start(bg::date(1970, 1, 1));

namespace
{

const int64_t s_secondsPerDay = 86400;

// Seconds from 1970-01-01 to the first and past the last second the calendar holds.
const int64_t s_firstSecond = (bg::date(1400, 1, 1) - bg::date(1970, 1, 1)).days() * s_secondsPerDay;
// The added day makes this the midnight after 9999-12-31, so the range test uses >= against it.
const int64_t s_endSecond = ((bg::date(9999, 12, 31) - bg::date(1970, 1, 1)).days() + 1) * s_secondsPerDay;

// Seconds between 1904-01-01, the origin of the platform records, and 1970-01-01.
const int64_t s_seconds1904To1970 = (bg::date(1970, 1, 1) - bg::date(1904, 1, 1)).days() * s_secondsPerDay;

// Not through s_time_t_start: callers may run during static initialisation.
bpt::ptime fromPosixSeconds(int64_t seconds)
{
    if (seconds < s_firstSecond || seconds >= s_endSecond)
        return bpt::ptime(bpt::not_a_date_time);
    // Rounds down rather than towards zero, so that the rest is never negative. For -1 this gives
    // day -1 and a rest of 86399, which is 23:59:59 on 1969-12-31.
    const int64_t days =
        seconds >= 0 ? seconds / s_secondsPerDay : -((-seconds + s_secondsPerDay - 1) / s_secondsPerDay);
    const int64_t rest = seconds - days * s_secondsPerDay;
    return bpt::ptime(bg::date(1970, 1, 1) + bg::days(static_cast<long>(days)),
                      bpt::seconds(static_cast<long>(rest)));
}

int64_t recordSeconds(uint16_t high, uint32_t low)
{
    // Widened before the shift, as a 16-bit value shifted by 32 would lose its bits. A high part
    // of 1 with a low part of 0 gives 4294967296.
    return (static_cast<int64_t>(high) << 32) | low;
}

std::tm fieldsOf(const bpt::ptime& value)
{
    const bg::date day = value.date();
    const bpt::time_duration time = value.time_of_day();
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2. fromFields()
    // undoes both offsets.
    fields.tm_year = static_cast<int>(day.year()) - 1900;
    fields.tm_mon = static_cast<int>(day.month()) - 1;
    fields.tm_mday = static_cast<int>(day.day());
    fields.tm_hour = static_cast<int>(time.hours());
    fields.tm_min = static_cast<int>(time.minutes());
    fields.tm_sec = static_cast<int>(time.seconds());
    return fields;
}

// A calendar time made of C library fields; not-a-date-time outside the calendar's years.
bpt::ptime fromFields(const std::tm& fields)
{
    const int year = fields.tm_year + 1900;
    if (year < 1400 || year > 9999)
        return bpt::ptime(bpt::not_a_date_time);
    return bpt::ptime(bg::date(static_cast<unsigned short>(year),
                               static_cast<unsigned short>(fields.tm_mon + 1),
                               static_cast<unsigned short>(fields.tm_mday)),
                      bpt::hours(fields.tm_hour) + bpt::minutes(fields.tm_min) + bpt::seconds(fields.tm_sec));
}

using Conversion = bool (*)(const std::tm&, std::tm&);

bool convert(const bpt::ptime& value, bpt::ptime& result, Conversion conversion)
{
    if (value.is_special())
        return false;
    // std::tm has no room for parts of a second, so they are set aside here and added back at the
    // end. This counts on Boost's default tick of one microsecond.
    const bpt::time_duration fraction = bpt::microseconds(value.time_of_day().fractional_seconds());
    std::tm converted{};
    if (!conversion(fieldsOf(value), converted))
        return false;
    const bpt::ptime whole = fromFields(converted);
    if (whole.is_special())
        return false;
    result = whole + fraction;
    return true;
}

} // namespace

bpt::ptime DateTime::makeFrom(long posixSeconds)
{
    return fromPosixSeconds(posixSeconds);
}

bpt::ptime DateTime::makeFrom(const plat::time::UTCDateTime& record)
{
    return fromPosixSeconds(recordSeconds(record.highSeconds, record.lowSeconds) - s_seconds1904To1970);
}

bpt::ptime DateTime::makeFrom(const plat::time::LocalDateTime& record)
{
    // The same arithmetic as for a UTC record: no zone is applied, so a local record stays in
    // local time.
    return fromPosixSeconds(recordSeconds(record.highSeconds, record.lowSeconds) - s_seconds1904To1970);
}

bool DateTime::convertUTCToLocal(const bpt::ptime& utc, bpt::ptime& result)
{
    return convert(utc, result, plat::time::utcToLocal);
}

bool DateTime::convertLocalToUTC(const bpt::ptime& local, bpt::ptime& result)
{
    return convert(local, result, plat::time::localToUtc);
}

std::string DateTime::getAsString(const bg::date& value)
{
    if (value.is_special())
        return "";
    return plat::time::formatInUserLocale(fieldsOf(bpt::ptime(value)), "%x");
}

std::string DateTime::getAsString(const bpt::time_duration& value)
{
    if (value.is_special())
        return "";
    // Like a clock, the time of day rolls over past 24 hours and before midnight.
    int64_t seconds = value.total_seconds() % s_secondsPerDay;
    // The remainder keeps the sign of the duration: -60 becomes 86340, shown as 23:59.
    if (seconds < 0)
        seconds += s_secondsPerDay;
    std::tm fields{};
    fields.tm_hour = static_cast<int>(seconds / 3600);
    fields.tm_min = static_cast<int>(seconds / 60 % 60);
    fields.tm_sec = static_cast<int>(seconds % 60);
    return plat::time::formatInUserLocale(fields, "%R");
}

std::string DateTime::getAsString(const bpt::ptime& value)
{
    if (value.is_special())
        return "";
    return plat::time::formatInUserLocale(fieldsOf(value), "%x %R");
}

} // namespace QV::GP

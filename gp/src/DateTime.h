// Helpers around the calendar types: platform time records to dates and times, UTC and the
// local time zone, stream records and text in the user's locale. Stateless; any thread.
#pragma once

#include "platform/time/LocalTime.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

namespace QV::GP
{

class Stream;

// 1970-01-01 00:00:00, the origin of POSIX time values.
extern const boost::posix_time::ptime s_time_t_start;

class DateTime
{
public:
    // Times outside the calendar's years 1400 to 9999 give not-a-date-time.
    static boost::posix_time::ptime makeFrom(long posixSeconds);
    static boost::posix_time::ptime makeFrom(const plat::time::UTCDateTime& record);
    static boost::posix_time::ptime makeFrom(const plat::time::LocalDateTime& record);

    // False, with `result` unchanged, for a special value or a time the zone cannot convert.
    // The fraction of the second is kept.
    static bool convertUTCToLocal(const boost::posix_time::ptime& utc, boost::posix_time::ptime& result);
    static bool convertLocalToUTC(const boost::posix_time::ptime& local, boost::posix_time::ptime& result);

    // Stream records, in the stream's byte order: a 32-bit flag (0 for a special value, and
    // nothing follows; 1 for a value), then for a date the 16-bit year, 8-bit month and 8-bit
    // day; for a duration 8-bit hours (modulo 256), minutes and seconds, the 32-bit ticks per
    // second (1000000) and the 32-bit fraction in those ticks; for a date and time a date
    // record and a duration record, each with its own flag.
    static void write(Stream& stream, const boost::gregorian::date& value);
    static void write(Stream& stream, const boost::posix_time::time_duration& value);
    static void write(Stream& stream, const boost::posix_time::ptime& value);

    // A flag of 0 reads as not-a-date-time (a zero duration). False, with `value` unchanged,
    // when the storage fails or the record holds an impossible date or no tick rate.
    static bool read(Stream& stream, boost::gregorian::date& value);
    static bool read(Stream& stream, boost::posix_time::time_duration& value);
    static bool read(Stream& stream, boost::posix_time::ptime& value);

    // The fields as they stand, in the user's locale: a date as "%x", a time of day as "%R",
    // both for a date and time; "" for special values.
    static std::string getAsString(const boost::gregorian::date& value);
    static std::string getAsString(const boost::posix_time::time_duration& value);
    static std::string getAsString(const boost::posix_time::ptime& value);
};

} // namespace QV::GP

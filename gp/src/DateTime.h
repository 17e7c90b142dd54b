// Helpers around the calendar types: platform time records to dates and times, UTC and the
// local time zone, stream records and text in the user's locale. Stateless; any thread.
#pragma once

#include "platform/time/LocalTime.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

namespace QV::GP
{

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

    // The fields as they stand, in the user's locale: a date as "%x", a time of day as "%R",
    // both for a date and time; "" for special values.
    static std::string getAsString(const boost::gregorian::date& value);
    static std::string getAsString(const boost::posix_time::time_duration& value);
    static std::string getAsString(const boost::posix_time::ptime& value);
};

} // namespace QV::GP

#include "platform/time/LocalTime.h"

#include <cerrno>
#include <clocale>
#include <locale.h>

namespace plat::time
{

bool utcToLocal(const std::tm& utc, std::tm& local)
{
    std::tm fields = utc;
    errno = 0;
    const time_t seconds = timegm(&fields);
    // -1 is also one second before 1970, so only errno tells a failure.
    if (seconds == static_cast<time_t>(-1) && errno != 0)
        return false;
    std::tm result{};
    if (localtime_r(&seconds, &result) == nullptr)
        return false;
    local = result;
    return true;
}

bool localToUtc(const std::tm& local, std::tm& utc)
{
    std::tm fields = local;
    fields.tm_isdst = -1; // let the zone's rules decide whether summer time applies
    fields.tm_wday = -1;  // mktime leaves it untouched when it fails
    const time_t seconds = mktime(&fields);
    if (fields.tm_wday == -1)
        return false;
    std::tm result{};
    if (gmtime_r(&seconds, &result) == nullptr)
        return false;
    utc = result;
    return true;
}

std::string formatInUserLocale(const std::tm& fields, const char* format)
{
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    char buffer[256];
    const size_t length = strftime_l(buffer, sizeof(buffer), format, &fields, locale);
    if (locale != static_cast<locale_t>(0))
        freelocale(locale);
    return std::string(buffer, length);
}

} // namespace plat::time

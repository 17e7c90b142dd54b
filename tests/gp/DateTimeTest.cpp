#include "gp/src/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using QV::GP::DateTime;
namespace bg = boost::gregorian;
namespace bpt = boost::posix_time;

namespace
{

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value, 1);
        tzset();
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
        tzset();
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Central European time with its summer time rules, written out so no zone database is needed.
const char* const s_centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

bpt::ptime at(int y, int mo, int d, int h, int mi, int s, int micro = 0)
{
    return bpt::ptime(bg::date(y, mo, d),
                      bpt::hours(h) + bpt::minutes(mi) + bpt::seconds(s) + bpt::microseconds(micro));
}

} // namespace

TEST(DateTime, MakeFromPosixSeconds)
{
    EXPECT_EQ(QV::GP::s_time_t_start, at(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(DateTime::makeFrom(0L), at(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(DateTime::makeFrom(86400L), at(1970, 1, 2, 0, 0, 0));
    EXPECT_EQ(DateTime::makeFrom(-1L), at(1969, 12, 31, 23, 59, 59));
    EXPECT_EQ(DateTime::makeFrom(1173098096L), at(2007, 3, 5, 12, 34, 56));
    EXPECT_TRUE(DateTime::makeFrom(400000000000L).is_not_a_date_time());
    EXPECT_TRUE(DateTime::makeFrom(-20000000000L).is_not_a_date_time());
}

TEST(DateTime, MakeFromPlatformRecordsDropsTheFraction)
{
    // 2007-03-05 12:34:56 is 3,255,942,896 seconds after 1904-01-01.
    plat::time::UTCDateTime utc;
    utc.lowSeconds = 3255942896u;
    utc.fraction = 0x8000;
    EXPECT_EQ(DateTime::makeFrom(utc), at(2007, 3, 5, 12, 34, 56));

    plat::time::LocalDateTime local;
    local.lowSeconds = 0;
    EXPECT_EQ(DateTime::makeFrom(local), at(1904, 1, 1, 0, 0, 0));
    local.highSeconds = 0xFFFF; // millions of years ahead
    EXPECT_TRUE(DateTime::makeFrom(local).is_not_a_date_time());
}

TEST(DateTime, ConvertsBetweenUtcAndTheLocalZone)
{
    ScopedEnv tz("TZ", s_centralEurope);
    const struct
    {
        bpt::ptime utc;
        bpt::ptime local;
    } cases[] = {
        {at(2007, 1, 15, 12, 0, 0, 250000), at(2007, 1, 15, 13, 0, 0, 250000)}, // winter: +1
        {at(2007, 7, 15, 12, 0, 0, 999999), at(2007, 7, 15, 14, 0, 0, 999999)}, // summer: +2
        {at(2007, 12, 31, 23, 30, 0), at(2008, 1, 1, 0, 30, 0)},                // across the year
        {at(1969, 12, 31, 23, 59, 59), at(1970, 1, 1, 0, 59, 59)},              // POSIX time -1
    };
    for (const auto& c : cases)
    {
        bpt::ptime result;
        ASSERT_TRUE(DateTime::convertUTCToLocal(c.utc, result));
        EXPECT_EQ(result, c.local);
        ASSERT_TRUE(DateTime::convertLocalToUTC(c.local, result));
        EXPECT_EQ(result, c.utc);
    }
}

TEST(DateTime, SpecialValuesDoNotConvert)
{
    const bpt::ptime untouched = at(2000, 1, 1, 0, 0, 0);
    for (const bpt::ptime& special :
         {bpt::ptime(bpt::not_a_date_time), bpt::ptime(bpt::pos_infin), bpt::ptime(bpt::neg_infin)})
    {
        bpt::ptime result = untouched;
        EXPECT_FALSE(DateTime::convertUTCToLocal(special, result));
        EXPECT_FALSE(DateTime::convertLocalToUTC(special, result));
        EXPECT_EQ(result, untouched);
    }
}

TEST(DateTime, PrintsTheFieldsAsTheyStand)
{
    ScopedEnv locale("LC_ALL", "C");
    ScopedEnv tz("TZ", s_centralEurope); // printing converts nothing
    EXPECT_EQ(DateTime::getAsString(bg::date(2007, 3, 5)), "03/05/07");
    EXPECT_EQ(DateTime::getAsString(bpt::hours(1) + bpt::minutes(2) + bpt::milliseconds(3500)), "01:02");
    EXPECT_EQ(DateTime::getAsString(bpt::hours(25) + bpt::minutes(5)), "01:05");
    EXPECT_EQ(DateTime::getAsString(at(2007, 3, 5, 13, 45, 10)), "03/05/07 13:45");

    EXPECT_EQ(DateTime::getAsString(bg::date(bg::not_a_date_time)), "");
    EXPECT_EQ(DateTime::getAsString(bpt::time_duration(bpt::not_a_date_time)), "");
    EXPECT_EQ(DateTime::getAsString(bpt::ptime(bpt::not_a_date_time)), "");
    EXPECT_EQ(DateTime::getAsString(bpt::ptime(bpt::pos_infin)), "");
}

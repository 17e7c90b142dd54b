/*
 * Checks conversion, printing and storage of boost date and time values. Conversions to and from
 * local time depend on the process environment, so a scoped helper sets the zone and restores it
 * afterwards. For the stored form, one stream helper grows while records are written and another
 * wraps hand-made bytes, which lets the tests fix the exact layout, read records back and feed in
 * damaged ones. Failing conversions and reads must leave the caller's value as it was.
 */
#include "gp/src/DateTime.h"

#include "gp/src/Endian.h"
#include "gp/src/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using QV::GP::DateTime;
namespace bg = boost::gregorian;
namespace bpt = boost::posix_time;

namespace
{

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    // The name is kept as a pointer, so it must outlive the object; the tests pass literals. The
    // old value is copied, because setenv may invalidate what getenv returned. An empty optional
    // means the variable was not set, which differs from being set to an empty string. The tzset
    // call makes the C library take up a changed TZ.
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

// An owned, growing memory stream for records written by the test.
class RecordStream : public QV::GP::MemoryStream
{
public:
    RecordStream() { init(QV::GP::IStorage::eAccessReadWrite, 0u, 64u); }

    // The bytes written so far.
    std::vector<unsigned char> bytes()
    {
        // The current position serves as the length, so this has to be called before rewind, which
        // would make the result empty.
        const int end = getStorage()->getPos();
        const unsigned char* data = getMemoryStorage().getBuffer();
        return std::vector<unsigned char>(data, data + end);
    }
    void rewind() { getStorage()->seek(0, QV::GP::IStorage::eSeekFromStart); }
};

// A borrowed buffer holding exactly these bytes.
class FixedStream : public QV::GP::MemoryStream
{
public:
    explicit FixedStream(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes))
    {
        // Points at the member, not at the parameter, which has been moved from. The stream
        // borrows this memory, so the bytes have to live as long as it does.
        init(QV::GP::IStorage::eAccessRead, m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    }

private:
    std::vector<unsigned char> m_bytes;
};

using Bytes = std::vector<unsigned char>;

} // namespace

TEST(DateTime, MakeFromPosixSeconds)
{
    EXPECT_EQ(QV::GP::s_time_t_start, at(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(DateTime::makeFrom(0L), at(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(DateTime::makeFrom(86400L), at(1970, 1, 2, 0, 0, 0));
    EXPECT_EQ(DateTime::makeFrom(-1L), at(1969, 12, 31, 23, 59, 59));
    // 13577 days of 86400 seconds lead to 2007-03-05, and 45296 more seconds to 12:34:56.
    EXPECT_EQ(DateTime::makeFrom(1173098096L), at(2007, 3, 5, 12, 34, 56));
    // About 12,700 years after 1970 and, in the next line, 634 years before it. Both fall outside
    // the years 1400 to 9999 that a boost date can hold, so the result is the special value
    // instead of an exception.
    EXPECT_TRUE(DateTime::makeFrom(400000000000L).is_not_a_date_time());
    EXPECT_TRUE(DateTime::makeFrom(-20000000000L).is_not_a_date_time());
}

TEST(DateTime, MakeFromPlatformRecordsDropsTheFraction)
{
    // 2007-03-05 12:34:56 is 3,255,942,896 seconds after 1904-01-01.
    plat::time::UTCDateTime utc;
    utc.lowSeconds = 3255942896u;
    // A nonzero fraction, which must not show in the result.
    utc.fraction = 0x8000;
    EXPECT_EQ(DateTime::makeFrom(utc), at(2007, 3, 5, 12, 34, 56));

    plat::time::LocalDateTime local;
    local.lowSeconds = 0;
    EXPECT_EQ(DateTime::makeFrom(local), at(1904, 1, 1, 0, 0, 0));
    // The high part counts units of 2^32 seconds, roughly 136 years each, so the date lies far
    // beyond boost's last year.
    local.highSeconds = 0xFFFF; // millions of years ahead
    EXPECT_TRUE(DateTime::makeFrom(local).is_not_a_date_time());
}

TEST(DateTime, ConvertsBetweenUtcAndTheLocalZone)
{
    // In a POSIX zone string the offset is what must be added to local time to get UTC, so CET-1
    // is one hour ahead of it. Summer time runs from the last Sunday in March to the last Sunday
    // in October.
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
        // Checked after both calls, so neither may write its output before it has found the value
        // convertible.
        EXPECT_EQ(result, untouched);
    }
}

TEST(DateTime, PrintsTheFieldsAsTheyStand)
{
    // The date format depends on the locale; "C" gives month, day and a two-digit year.
    ScopedEnv locale("LC_ALL", "C");
    ScopedEnv tz("TZ", s_centralEurope); // printing converts nothing
    EXPECT_EQ(DateTime::getAsString(bg::date(2007, 3, 5)), "03/05/07");
    // 3500 milliseconds add 3.5 seconds, which the hour and minute format drops without rounding.
    EXPECT_EQ(DateTime::getAsString(bpt::hours(1) + bpt::minutes(2) + bpt::milliseconds(3500)), "01:02");
    // Hours wrap at a full day, so 25:05 prints as 01:05.
    EXPECT_EQ(DateTime::getAsString(bpt::hours(25) + bpt::minutes(5)), "01:05");
    EXPECT_EQ(DateTime::getAsString(at(2007, 3, 5, 13, 45, 10)), "03/05/07 13:45");

    EXPECT_EQ(DateTime::getAsString(bg::date(bg::not_a_date_time)), "");
    EXPECT_EQ(DateTime::getAsString(bpt::time_duration(bpt::not_a_date_time)), "");
    EXPECT_EQ(DateTime::getAsString(bpt::ptime(bpt::not_a_date_time)), "");
    EXPECT_EQ(DateTime::getAsString(bpt::ptime(bpt::pos_infin)), "");
}

TEST(DateTimeStream, RecordLayouts)
{
    RecordStream date;
    DateTime::write(date, bg::date(2007, 3, 5));
    // A four-byte flag of 1 marks an ordinary value. The year follows in two bytes, 0x07D7 being
    // 2007, then month and day in one byte each.
    EXPECT_EQ(date.bytes(), (Bytes{1, 0, 0, 0, 0xD7, 0x07, 3, 5}));

    RecordStream duration;
    DateTime::write(duration, bpt::hours(1) + bpt::minutes(2) + bpt::milliseconds(3500));
    // After the flag come hours, minutes and seconds in one byte each, then the ticks per second,
    // 0x000F4240 or 1000000, and the fraction in those ticks, 0x0007A120 or 500000, which is half
    // a second.
    EXPECT_EQ(duration.bytes(), (Bytes{1, 0, 0, 0, 1, 2, 3, 0x40, 0x42, 0x0F, 0, 0x20, 0xA1, 0x07, 0}));

    RecordStream longDuration;
    DateTime::write(longDuration, bpt::hours(300));
    // Index 4 is the hours byte right behind the flag. It is a single byte, so longer durations
    // lose their upper part when stored.
    EXPECT_EQ(longDuration.bytes()[4], 44); // 300 mod 256

    RecordStream both;
    DateTime::write(both, at(2007, 3, 5, 1, 2, 3, 500000));
    // A date and time is a flag of its own followed by the two complete records, 4 + 8 + 15 = 27
    // bytes.
    EXPECT_EQ(both.bytes(),
              (Bytes{1, 0, 0, 0,                                                             // date and time
                     1, 0, 0, 0, 0xD7, 0x07, 3, 5,                                           // date
                     1, 0, 0, 0, 1,    2,    3, 0x40, 0x42, 0x0F, 0, 0x20, 0xA1, 0x07, 0})); // time

    RecordStream bigEndian;
    bigEndian.setByteOrder(QV::GP::Endian::eBigEndian);
    DateTime::write(bigEndian, bg::date(2007, 3, 5));
    // Byte order affects the flag and the year, while month and day are single bytes and stay put.
    EXPECT_EQ(bigEndian.bytes(), (Bytes{0, 0, 0, 1, 0x07, 0xD7, 3, 5}));
}

TEST(DateTimeStream, RoundTripsValuesAndSpecialValues)
{
    RecordStream stream;
    const bpt::ptime moment = at(2026, 12, 14, 23, 59, 58, 123456);
    // The stream carries no type marks, so the reads below have to follow the order of these
    // writes.
    DateTime::write(stream, moment);
    DateTime::write(stream, bpt::ptime(bpt::pos_infin));
    DateTime::write(stream, bg::date(1400, 1, 1));
    DateTime::write(stream, bg::date(bg::neg_infin));
    DateTime::write(stream, bpt::time_duration(bpt::not_a_date_time));
    stream.rewind();

    bpt::ptime readMoment;
    // The targets start with ordinary values, so the checks below prove that a special record
    // replaces them.
    bpt::ptime readSpecial = moment;
    bg::date readDay;
    bg::date readSpecialDay(2000, 1, 1);
    bpt::time_duration readDuration = bpt::hours(5);
    EXPECT_TRUE(DateTime::read(stream, readMoment));
    EXPECT_TRUE(DateTime::read(stream, readSpecial));
    EXPECT_TRUE(DateTime::read(stream, readDay));
    EXPECT_TRUE(DateTime::read(stream, readSpecialDay));
    EXPECT_TRUE(DateTime::read(stream, readDuration));
    EXPECT_EQ(readMoment, moment);
    // Positive infinity went in, but the record does not say which special value it was, so it
    // comes back as not_a_date_time.
    EXPECT_TRUE(readSpecial.is_not_a_date_time());
    EXPECT_EQ(readDay, bg::date(1400, 1, 1));
    EXPECT_TRUE(readSpecialDay.is_not_a_date());
    EXPECT_EQ(readDuration, bpt::time_duration(0, 0, 0)); // a special duration reads as zero
}

TEST(DateTimeStream, FractionsInOtherTickRates)
{
    const struct
    {
        uint32_t ticks;
        uint32_t fraction;
        // The stored fraction is scaled to microseconds by its own tick rate: 5 of 1000 ticks make
        // 5000, and 70 of 10000000 make 7. The last row, 2 of 3, gives 666666 because the
        // remainder is cut off, not rounded.
        int64_t microseconds;
    } cases[] = {{1000, 5, 5000}, {10000000, 70, 7}, {1000000, 999999, 999999}, {3, 2, 666666}};
    for (const auto& c : cases)
    {
        RecordStream stream;
        stream.writeU32(1);
        stream.writeU8(0);
        stream.writeU8(1);
        stream.writeU8(2);
        stream.writeU32(c.ticks);
        stream.writeU32(c.fraction);
        stream.rewind();
        bpt::time_duration value;
        ASSERT_TRUE(DateTime::read(stream, value)) << c.ticks;
        EXPECT_EQ(value, bpt::minutes(1) + bpt::seconds(2) + bpt::microseconds(c.microseconds)) << c.ticks;
    }
}

TEST(DateTimeStream, DamagedRecordsLeaveTheValueUnchanged)
{
    const struct
    {
        const char* what;
        Bytes bytes;
    } dates[] = {
        {"30 February", {1, 0, 0, 0, 0xD7, 0x07, 2, 30}},
        {"29 February 2007", {1, 0, 0, 0, 0xD7, 0x07, 2, 29}},
        {"month 13", {1, 0, 0, 0, 0xD7, 0x07, 13, 1}},
        {"day 0", {1, 0, 0, 0, 0xD7, 0x07, 1, 0}},
        {"year 1399", {1, 0, 0, 0, 0x77, 0x05, 1, 1}},
        {"year 65535", {1, 0, 0, 0, 0xFF, 0xFF, 1, 1}},
        {"cut short", {1, 0, 0, 0, 0xD7, 0x07, 3}},
        {"no flag", {1, 0}},
    };
    for (const auto& c : dates)
    {
        bg::date value(2000, 1, 1);
        FixedStream stream(c.bytes);
        EXPECT_FALSE(DateTime::read(stream, value)) << c.what;
        EXPECT_EQ(value, bg::date(2000, 1, 1)) << c.what;

        // The same damage inside a date-and-time record.
        Bytes moment{1, 0, 0, 0};
        moment.insert(moment.end(), c.bytes.begin(), c.bytes.end());
        // A valid time record follows the damaged date. For the two shortened rows its bytes slide
        // forward into the gap, but the whole then has 26 or 21 bytes instead of 27, so the read
        // still fails.
        moment.insert(moment.end(), {1, 0, 0, 0, 1, 2, 3, 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0});
        FixedStream momentStream(moment);
        bpt::ptime time = at(2000, 1, 1, 0, 0, 0);
        EXPECT_FALSE(DateTime::read(momentStream, time)) << c.what;
        EXPECT_EQ(time, at(2000, 1, 1, 0, 0, 0)) << c.what;
    }
    // 29 February of a leap year is a real day.
    FixedStream leap(Bytes{1, 0, 0, 0, 0xD8, 0x07, 2, 29});
    bg::date value;
    EXPECT_TRUE(DateTime::read(leap, value));
    EXPECT_EQ(value, bg::date(2008, 2, 29));

    const Bytes durations[] = {
        {1, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 5, 0, 0, 0}, // no ticks per second
        {1, 0, 0, 0, 1, 2, 3, 0x40, 0x42, 0x0F, 0},    // cut short
    };
    for (const Bytes& bytes : durations)
    {
        bpt::time_duration duration = bpt::hours(7);
        FixedStream stream(bytes);
        EXPECT_FALSE(DateTime::read(stream, duration));
        EXPECT_EQ(duration, bpt::hours(7));
    }
}

/*
 * Stores dates, durations and points in time as flagged binary records and reads them back. A
 * point in time is built from the other two kinds, so a change to either of those records changes
 * it as well. The reading side takes a group of fields first and then asks the storage whether it
 * is still usable, before it trusts any of them. Each reader assigns its result only after its
 * checks have passed.
 */
#include "gp/src/DateTime.h"

#include "gp/src/IStorage.h"
#include "gp/src/Stream.h"

#include <cstdint>

namespace QV::GP
{

namespace bg = boost::gregorian;
namespace bpt = boost::posix_time;

namespace
{

const uint32_t s_ticksWritten = 1000000; // microseconds

bool usable(const Stream& stream)
{
    // A stream without storage counts as unusable, so reading from it fails.
    const IStorage* storage = stream.getStorage();
    return storage != nullptr && storage->isUsable();
}

// Checked here rather than left to the date type, which throws on such fields: a damaged
// file must not take the reader down.
bool isCalendarDay(unsigned year, unsigned month, unsigned day)
{
    if (year < bg::greg_year::min() || year > bg::greg_year::max() || month < 1 || month > 12 || day < 1)
        return false;
    // The month's length depends on the year: 29 February is accepted for 2000 and refused for
    // 1900. The month has been checked by now, so the lookup gets a valid one.
    return day <= bg::gregorian_calendar::end_of_month_day(static_cast<unsigned short>(year),
                                                           static_cast<unsigned short>(month));
}

} // namespace

void DateTime::write(Stream& stream, const bg::date& value)
{
    if (value.is_special())
    {
        stream.writeU32(0);
        return;
    }
    const bg::date::ymd_type ymd = value.year_month_day();
    stream.writeU32(1);
    stream.writeU16(static_cast<uint16_t>(ymd.year));
    stream.writeU8(static_cast<unsigned char>(ymd.month));
    stream.writeU8(static_cast<unsigned char>(ymd.day));
}

void DateTime::write(Stream& stream, const bpt::time_duration& value)
{
    if (value.is_special())
    {
        stream.writeU32(0);
        return;
    }
    const int64_t micro = value.total_microseconds();
    stream.writeU32(1);
    // The hours are not reduced to a day: 25 hours are stored as 25, while 256 hours wrap to 0.
    stream.writeU8(static_cast<unsigned char>(micro / 3600000000LL)); // low 8 bits of the hours
    stream.writeU8(static_cast<unsigned char>(micro / 60000000LL % 60));
    stream.writeU8(static_cast<unsigned char>(micro / 1000000LL % 60));
    stream.writeU32(s_ticksWritten);
    stream.writeU32(static_cast<uint32_t>(micro % 1000000LL));
}

void DateTime::write(Stream& stream, const bpt::ptime& value)
{
    if (value.is_special())
    {
        stream.writeU32(0);
        return;
    }
    stream.writeU32(1);
    write(stream, value.date());
    write(stream, value.time_of_day());
}

bool DateTime::read(Stream& stream, bg::date& value)
{
    const uint32_t flag = stream.readU32();
    // Tested before the flag is looked at, so that a failed read cannot pass for a stored special
    // value.
    if (!usable(stream))
        return false;
    if (flag == 0)
    {
        value = bg::date(bg::not_a_date_time);
        return true;
    }
    const unsigned year = stream.readU16();
    const unsigned month = stream.readU8();
    const unsigned day = stream.readU8();
    if (!usable(stream) || !isCalendarDay(year, month, day))
        return false;
    value = bg::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                     static_cast<unsigned short>(day));
    return true;
}

bool DateTime::read(Stream& stream, bpt::time_duration& value)
{
    const uint32_t flag = stream.readU32();
    if (!usable(stream))
        return false;
    if (flag == 0)
    {
        value = bpt::time_duration(0, 0, 0);
        return true;
    }
    const int64_t hours = stream.readU8();
    const int64_t minutes = stream.readU8();
    const int64_t seconds = stream.readU8();
    const uint64_t ticks = stream.readU32();
    uint64_t fraction = stream.readU32();
    if (!usable(stream) || ticks == 0)
        return false;
    // Brings fractions stored at another tick rate to microseconds. At 1000000000 ticks per
    // second, 500000000 is divided by 1000 and gives 500000; at 1000 ticks, 250 is multiplied by
    // 1000 and gives 250000. A rate of 0 was refused above, so neither division can hit zero.
    if (ticks > s_ticksWritten)
        fraction /= ticks / s_ticksWritten;
    else if (ticks < s_ticksWritten)
        fraction *= s_ticksWritten / ticks;
    // The fields are summed without a range check, so 75 minutes in a record carry over as 1 hour
    // 15 minutes. The sum is formed in 64 bits, as even one hour in microseconds, 3600000000,
    // exceeds a signed 32-bit value.
    value =
        bpt::microseconds((hours * 3600 + minutes * 60 + seconds) * 1000000 + static_cast<int64_t>(fraction));
    return true;
}

bool DateTime::read(Stream& stream, bpt::ptime& value)
{
    const uint32_t flag = stream.readU32();
    if (!usable(stream))
        return false;
    if (flag == 0)
    {
        value = bpt::ptime(bpt::not_a_date_time);
        return true;
    }
    bg::date day(bg::not_a_date_time);
    bpt::time_duration time(0, 0, 0);
    if (!read(stream, day) || !read(stream, time))
        return false;
    // A point is written as its day and its time of that day: more than a day's time is a
    // damaged record, and past the calendar's last day the date type would throw.
    if (time.is_negative() || time >= bpt::hours(24))
        return false;
    value = bpt::ptime(day, time);
    return true;
}

} // namespace QV::GP

// Dates, times of day and points in time read from streams; what was read is converted and
// written back.
#include "fuzz/FuzzInput.h"

#include "gp/src/DateTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstddef>
#include <cstdint>

// Decodes the same bytes twice, once in each byte order, taking a date, a time of day and a point
// in time in turn from one shared input stream. Each value that was read goes straight to a memory
// stream, and an ordinary point in time is also taken to local time and back. A pass stops after
// eight rounds, or sooner when a round reads nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using QV::GP::DateTime;
    for (const auto order : {QV::GP::Endian::eLittleEndian, QV::GP::Endian::eBigEndian})
    {
        fuzzinput::Stream input(data, size);
        input.stream().setByteOrder(order);
        QV::GP::MemoryStream out;
        out.init(QV::GP::IStorage::eAccessReadWrite, 256u, 256u);
        for (int i = 0; i < 8; ++i)
        {
            boost::gregorian::date day;
            boost::posix_time::time_duration time;
            boost::posix_time::ptime point;
            bool any = false;
            if (DateTime::read(input.stream(), day))
            {
                DateTime::write(out, day);
                any = true;
            }
            if (DateTime::read(input.stream(), time))
            {
                DateTime::write(out, time);
                any = true;
            }
            if (DateTime::read(input.stream(), point))
            {
                DateTime::write(out, point);
                boost::posix_time::ptime local;
                // Special values, such as not-a-date-time or the infinities, name no calendar
                // moment to shift, so they are written but not converted.
                if (!point.is_special() && DateTime::convertUTCToLocal(point, local))
                    DateTime::convertLocalToUTC(local, point);
                any = true;
            }
            // One successful read out of three is enough to go on.
            if (!any)
                break;
        }
    }
    return 0;
}

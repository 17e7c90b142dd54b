/*
 * Reads the identifier as raw bytes; all zeros mean none and give no play time.
 */
#include "collection/TrackID.h"

#include <algorithm>

bool TrackID::isNull() const
{
    return std::all_of(m_bytes.begin(), m_bytes.end(), [](char b) { return b == 0; });
}

int TrackID::getTrackPlayTime() const
{
    if (isNull())
        return -1;
    // The casts keep bytes above 127 from counting as negative; 1 and 44 give 300 seconds.
    return static_cast<unsigned char>(m_bytes[0]) * 256 + static_cast<unsigned char>(m_bytes[1]);
}

String TrackID::getString() const
{
    String result;
    for (char b : m_bytes)
    {
        if (b == 0 || b == '"')
            continue;
        const char narrow[2] = {b, 0};
        result += String(narrow);
    }
    return result;
}

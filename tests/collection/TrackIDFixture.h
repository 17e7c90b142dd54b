// Track IDs made up for the tests: every byte differs, and each seed gives another ID.
#pragma once

#include "collection/TrackID.h"

inline TrackID seededTrackID(unsigned char seed)
{
    TrackID id;
    for (int i = 0; i < TrackID::sc_nSize; ++i)
        id.set(i, static_cast<char>(seed + i));
    return id;
}

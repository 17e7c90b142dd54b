#include "audiofiles/CDDAAudioStream.h"

#include "audiofiles/CDDAAudioStreamMac.h"

int CDDAAudioStream::scanCD(const char*, bool)
{
    return CDDAAudioStreamMac::scanCD();
}

bool CDDAAudioStream::getTrackInfo(const char*, int trackIndex, int* seconds)
{
    return CDDAAudioStreamMac::getTrackInfo(trackIndex, seconds);
}

void CDDAAudioStream::removeCD(const char*)
{
    CDDAAudioStreamMac::removeCD();
}

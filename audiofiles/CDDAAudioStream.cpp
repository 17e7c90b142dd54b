/*
 * Passes the collection's audio-CD calls on to CDDAAudioStreamCdio, without the volume and the
 * wait flag, which it does not take.
 */
#include "audiofiles/CDDAAudioStream.h"

#include "audiofiles/CDDAAudioStreamCdio.h"

int CDDAAudioStream::scanCD(const char*, bool)
{
    return CDDAAudioStreamCdio::scanCD();
}

bool CDDAAudioStream::getTrackInfo(const char*, int trackIndex, int* seconds)
{
    return CDDAAudioStreamCdio::getTrackInfo(trackIndex, seconds);
}

void CDDAAudioStream::removeCD(const char*)
{
    CDDAAudioStreamCdio::removeCD();
}

// Audio-CD tracks for the decks, and the process-wide table of the inserted CD's audio tracks that
// the collection's drive table and browser use to list, time and eject the CD. A deck asks for a
// track by the name "Track%02i.cda" with the 1-based track number.
#pragma once

#include "audiofiles/AudioStream.h"

// The interface half: the CD services in the form the collection calls them.
class CDDAAudioStream : public AudioStream
{
public:
    static constexpr int kBitRate = 1411200;

    int getBitRate() override { return kBitRate; }

    // Scans the first audio CD found; the volume and the flag are not needed. Returns the audio
    // tracks found (0: no CD).
    static int scanCD(const char* volume, bool wait);
    // The length in whole seconds of the track with that 0-based index; false when there is none.
    static bool getTrackInfo(const char* volume, int trackIndex, int* seconds);
    static void removeCD(const char* volume);
};

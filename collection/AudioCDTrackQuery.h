// How the track file operations ask the audio CD reader about a track of the inserted CD.
#pragma once

// The application installs the CD reader's track table lookup (getTrackInfo of the CD audio
// stream) at start-up: false when the index is not below the number of tracks of the last scanned
// CD, otherwise the track's play time in whole seconds. Without one no CD track is readable.
class AudioCDTrackQuery
{
public:
    using Query = bool (*)(const char* volume, int index, int* playTime);

    static void set(Query query);
    static bool getTrackInfo(const char* volume, int index, int* playTime);
};

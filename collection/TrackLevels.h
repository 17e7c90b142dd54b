// A track's measured levels in dB, 0 for "not measured". Small enough to be stored as one atomic
// word, which the audio thread reads without a lock.
#pragma once

struct TrackLevels
{
    float perceivedDB = 0.0f;
    float peakDB = 0.0f;

    bool operator==(const TrackLevels&) const = default;
};

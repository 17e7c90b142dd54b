// A track's measured levels in dB, 0 for "not measured". Small enough to be stored as one atomic
// word, which the audio thread reads without a lock. Aligned as a word, so that every compiler
// moves it in one instruction instead of calling the atomic library.
#pragma once

struct alignas(8) TrackLevels
{
    float perceivedDB = 0.0f;
    float peakDB = 0.0f;

    bool operator==(const TrackLevels&) const = default;
};

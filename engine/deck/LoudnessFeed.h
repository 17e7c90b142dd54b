// Passes a track's samples to the loudness measurement (ReplayGain's 50 ms windows) from where its
// sound begins. The windows' reading moves with where they start against the track's hits, by up
// to two decibels for music that repeats exactly, so the same audio must get the same start in every
// encoding. The start is where the sound first reaches half its loudest sample of the 50 ms after it
// first rose to 40 dB below full scale: the silence before it (an MP3's encoder and decoder delay)
// and the encoder's pre-echo ahead of the first hit, which reaches that low threshold up to a
// frame early, both stay outside. A track quieter than the threshold is measured from a few
// seconds in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::deck
{

class LoudnessFeed
{
public:
    // Levels in 16-bit units, as the measurement takes them.
    static constexpr double kSoundBegins = 328.0;

    LoudnessFeed(std::int64_t quietLead, std::size_t lookAhead);

    // The next count frames of the track; passes what lies past the start to the measurement.
    void take(const double* left, const double* right, std::size_t count);
    // The track ended: a start still being looked for is taken from what there is.
    void finish();

private:
    void begin();

    enum class State
    {
        Quiet,
        Looking,
        Begun,
    };
    State m_state = State::Quiet;
    std::int64_t m_position = 0;
    std::int64_t m_quietLead;
    std::size_t m_lookAhead;
    // From the first sample at the threshold on, until the look-ahead is full.
    std::vector<double> m_left;
    std::vector<double> m_right;
};

} // namespace engine::deck

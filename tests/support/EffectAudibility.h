// Whether an effect is heard. The track is one short burst of white noise on every beat at
// 120 BPM, the same burst each time, so a capture of it is periodic: one beat of it, wherever it
// starts, has the same spectrum. A capture with the effect is compared with one without by three
// measures: the share of silent 10 ms frames and the bursts heard per second (an echo, a reverb
// tail or a stutter fills or empties the gaps, or repeats a burst), and the shape of each beat's
// spectrum in third-octave bands (a filter or a comb reshapes it). Header only; the including
// test links fftw3f.
#pragma once

#include "tests/support/TestSupport.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace effecttest
{

constexpr unsigned kRate = 44100;
// One beat at 120 BPM: the capture's period.
constexpr size_t kBeat = kRate / 2;

// Makes the track of bursts, `seconds` long, at the path; the sox output when it failed.
inline std::string makeBurstTrack(const std::filesystem::path& dir, const std::filesystem::path& track, int seconds)
{
    const std::filesystem::path burst = dir / "burst.wav";
    auto made = testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", burst.string(), "synth",
                                         "0.15", "whitenoise", "vol", "0.25", "pad", "0", "0.35"});
    if (made.exitCode != 0)
        return made.output;
    made = testsupport::runCommand({"sox", burst.string(), track.string(), "repeat", std::to_string(seconds * 2 - 1)});
    return made.exitCode != 0 ? made.output : std::string();
}

struct Measure
{
    double loudest = -200.0;                // the loudest frame, dB of full scale
    double silent = 0.0;                    // share of 10 ms frames 40 dB or more below the loudest
    double onsets = 0.0;                    // per second: frames 20 dB or less below it after silent ones
    std::vector<std::vector<double>> beats; // per whole beat: third-octave band levels in dB
};

// Band levels of one beat: the magnitude spectrum of exactly one period, in third-octave bands
// from 50 Hz to 16 kHz.
inline std::vector<double> bandLevels(const float* x)
{
    std::vector<float> in(x, x + kBeat);
    std::vector<fftwf_complex> out(kBeat / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(kBeat), in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> levels;
    for (double centre = 50.0; centre < 17000.0; centre *= std::pow(2.0, 1.0 / 3.0))
    {
        const double hzPerBin = double(kRate) / double(kBeat);
        const size_t lo = size_t(centre * std::pow(2.0, -1.0 / 6.0) / hzPerBin);
        const size_t hi = std::min(out.size() - 1, size_t(centre * std::pow(2.0, 1.0 / 6.0) / hzPerBin));
        double power = 1e-20;
        for (size_t k = lo; k <= hi; ++k)
            power += double(out[k][0]) * out[k][0] + double(out[k][1]) * out[k][1];
        levels.push_back(10.0 * std::log10(power));
    }
    return levels;
}

// The measures of a stretch of a capture.
inline Measure measure(const float* x, size_t n)
{
    Measure m;
    const size_t frame = kRate / 100;
    std::vector<double> frames;
    for (size_t at = 0; at + frame <= n; at += frame)
    {
        double sum = 1e-20;
        for (size_t i = at; i < at + frame; ++i)
            sum += double(x[i]) * x[i];
        frames.push_back(10.0 * std::log10(sum / double(frame)));
    }
    if (frames.empty())
        return m;
    const double loudest = *std::max_element(frames.begin(), frames.end());
    m.loudest = loudest;
    m.silent = double(std::count_if(frames.begin(), frames.end(), [&](double l) { return l < loudest - 40.0; })) /
               double(frames.size());
    bool quiet = false;
    int onsets = 0;
    for (double level : frames)
    {
        if (level < loudest - 40.0)
            quiet = true;
        else if (level > loudest - 20.0 && quiet)
        {
            quiet = false;
            ++onsets;
        }
    }
    m.onsets = onsets * 100.0 / double(frames.size());
    for (size_t at = 0; at + kBeat <= n; at += kBeat)
        m.beats.push_back(bandLevels(x + at));
    return m;
}

// How far the effect reshapes the spectrum: over every beat of the capture with the effect and
// every band, the largest change in dB against the first beat without, after taking off the
// median change (a change of the whole level, as the automatic gain makes, is no effect).
inline double shapeChange(const Measure& without, const Measure& with)
{
    if (without.beats.empty())
        return 0.0;
    double largest = 0.0;
    for (const std::vector<double>& beat : with.beats)
    {
        std::vector<double> change(beat.size());
        for (size_t b = 0; b < beat.size(); ++b)
            change[b] = beat[b] - without.beats.front()[b];
        std::vector<double> sorted = change;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (double c : change)
            largest = std::max(largest, std::fabs(c - median));
    }
    return largest;
}

// The level of the third-octave band nearest a frequency, over the beats, in dB.
inline double bandLevel(const Measure& m, double hz)
{
    const size_t band = size_t(std::lround(3.0 * std::log2(hz / 50.0)));
    double sum = 0.0;
    for (const std::vector<double>& beat : m.beats)
        sum += beat[std::min(band, beat.size() - 1)];
    return m.beats.empty() ? 0.0 : sum / double(m.beats.size());
}

// Heard: the spectrum reshaped by more than 3 dB, the silent share changed by more than 0.15 or
// the bursts per second by more than a half.
inline bool heard(const Measure& without, const Measure& with)
{
    return shapeChange(without, with) > 3.0 || std::fabs(with.silent - without.silent) > 0.15 ||
           std::fabs(with.onsets - without.onsets) > 0.5;
}

// What the measures say, for a failure's message.
inline std::string describe(const Measure& without, const Measure& with)
{
    return "spectrum reshaped by " + std::to_string(shapeChange(without, with)) + " dB, silent share " +
           std::to_string(without.silent) + " -> " + std::to_string(with.silent) + ", bursts per second " +
           std::to_string(without.onsets) + " -> " + std::to_string(with.onsets);
}

} // namespace effecttest

// What the tempo benchmarks share: a corpus entry, the analyser's tempo of a file (through the
// collection's path), qm-dsp's (its complex-domain onset function and TempoTrackV2, the tempo from
// the span of the beats it tracks) and the figures both are scored by.
#pragma once

#include "analysis/track/TrackAnalyzer.h"
#include "collection/TrackID.h"
#include "gp/src/FileName.h"

#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tempobench
{

namespace fs = std::filesystem;

struct Entry
{
    std::string name, style;
    double truth = 0.0;
    fs::path wav, mp3;
    double ours[2] = {0.0, 0.0}; // WAV, MP3
    double quality[2] = {0.0, 0.0}; // ours
    double qm[2] = {0.0, 0.0};
};

// The mono mix of a 16-bit PCM WAV file, and its rate.
inline std::vector<double> readWav(const fs::path& path, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out;
    size_t p = 12;
    int channels = 2;
    rate = 44100;
    while (p + 8 <= d.size())
    {
        uint32_t length = 0;
        std::memcpy(&length, &d[p + 4], 4);
        if (std::memcmp(&d[p], "fmt ", 4) == 0 && p + 16 <= d.size())
        {
            uint16_t c = 0;
            uint32_t r = 0;
            std::memcpy(&c, &d[p + 10], 2);
            std::memcpy(&r, &d[p + 12], 4);
            channels = std::max<int>(c, 1);
            rate = static_cast<int>(r);
        }
        if (std::memcmp(&d[p], "data", 4) == 0)
        {
            const size_t frames = std::min<size_t>(length, d.size() - p - 8) / 2 / static_cast<size_t>(channels);
            out.resize(frames);
            for (size_t i = 0; i < frames; ++i)
            {
                double x = 0.0;
                for (int c = 0; c < channels; ++c)
                {
                    int16_t s = 0;
                    std::memcpy(&s, &d[p + 8 + 2 * (i * static_cast<size_t>(channels) + static_cast<size_t>(c))], 2);
                    x += s;
                }
                out[i] = x / channels / 32768.0;
            }
            break;
        }
        p += 8 + length + (length & 1);
    }
    return out;
}

// qm-dsp's tempo of a WAV file: the beats TempoTrackV2 tracks over the complex spectral
// difference onset function (512-frame steps, 1,024-frame windows at 44.1 kHz), the tempo from
// the number of median intervals their span holds.
inline double qmTempo(const fs::path& wav)
{
    int rate = 44100;
    const std::vector<double> samples = readWav(wav, rate);
    const unsigned step = 512, frame = 1024;
    DFConfig config;
    config.stepSize = step;
    config.frameLength = frame;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    DetectionFunction detection(config);
    std::vector<double> df;
    std::vector<double> window(frame);
    for (size_t at = 0; at + frame <= samples.size(); at += step)
    {
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), frame, window.begin());
        df.push_back(detection.processTimeDomain(window.data()));
    }
    if (df.size() < 3)
        return 0.0;
    df.erase(df.begin(), df.begin() + 2); // as its own beat tracker does: the first two are start-up
    TempoTrackV2 tracker(static_cast<float>(rate), step);
    // The tracker writes one beat period per onset value into a vector of that size.
    std::vector<double> periods(df.size(), 0.0), tempi, beats;
    tracker.calculateBeatPeriod(df, periods, tempi);
    tracker.calculateBeats(df, periods, beats);
    if (beats.size() < 3)
        return 0.0;
    std::vector<double> intervals;
    for (size_t i = 1; i < beats.size(); ++i)
        intervals.push_back(beats[i] - beats[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2),
                     intervals.end());
    const double median = intervals[intervals.size() / 2];
    const double span = beats.back() - beats.front();
    const double count = std::round(span / median);
    return 60.0 * count / (span * step / rate);
}

inline double ourTempo(TrackAnalyzer& analyzer, const fs::path& file, double* quality = nullptr)
{
    QV::GP::ResizableArray<char> stripe;
    TrackID id;
    float bpm = 0.0f, bpmQuality = 0.0f, perceived = 0.0f, peak = 0.0f;
    int playTime = 0, bitRate = 0;
    const QV::GP::FileName name(QV::GP::FileName::POSIX2HFSPath(file.string()));
    if (!analyzer.analyseFile(name, stripe, id, bpm, bpmQuality, playTime, perceived, peak, bitRate, nullptr))
        return 0.0;
    if (quality)
        *quality = bpmQuality;
    return bpm;
}

// Both finders' tempos of an entry's WAV, and of its MP3 where it has one.
inline void readTempos(TrackAnalyzer& analyzer, Entry& e)
{
    e.ours[0] = ourTempo(analyzer, e.wav, &e.quality[0]);
    e.qm[0] = qmTempo(e.wav);
    if (e.mp3.empty())
        return;
    e.ours[1] = ourTempo(analyzer, e.mp3, &e.quality[1]);
    e.qm[1] = qmTempo(e.mp3.string() + ".wav");
}

inline bool within(double found, double truth, double share) { return std::fabs(found - truth) <= share * truth; }

struct Figures
{
    int tracks = 0, acc1 = 0, acc2 = 0, pairs = 0, agree = 0;
    double error = 0.0;

    void add(double truth, double found)
    {
        ++tracks;
        if (within(found, truth, 0.04))
        {
            ++acc1;
            error += std::fabs(found - truth);
        }
        bool related = false;
        for (double f : {1.0, 2.0, 0.5, 3.0, 1.0 / 3.0})
            related = related || within(found, truth * f, 0.04);
        acc2 += related ? 1 : 0;
    }
    void addPair(double wav, double mp3)
    {
        ++pairs;
        agree += wav > 0.0 && within(mp3, wav, 0.005) ? 1 : 0;
    }
    double acc1Pct() const { return tracks ? 100.0 * acc1 / tracks : 0.0; }
    double acc2Pct() const { return tracks ? 100.0 * acc2 / tracks : 0.0; }
    double mae() const { return acc1 ? error / acc1 : 0.0; }
    double agreePct() const { return pairs ? 100.0 * agree / pairs : 0.0; }
};

} // namespace tempobench

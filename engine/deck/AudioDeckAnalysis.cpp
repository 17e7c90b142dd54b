// The whole-file analysis for the collection: the deck plays the file at full speed through its
// normal rendering and measures the waveform stripe, the energy envelope of the track id, the
// peak, the perceived loudness (ReplayGain) and the tempo from the beat detector its read-ahead
// feeds. Runs on the analyser's thread; the deck is never rendered by the engine meanwhile.
#include "engine/deck/AudioDeck.h"

#include "analysis/BPMRecog.h"
#include "audiofiles/AudioStream.h"
#include "collection/TrackID.h"
#include "engine/deck/LoudnessFeed.h"
#include "engine/deck/StreamBuffer.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"

#include <replaygain/gain_analysis.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace engine::deck
{

namespace
{
constexpr unsigned c_blockFrames = 512;
constexpr int c_minSamples = 2032;
constexpr int c_envelopeValues = 508;
constexpr unsigned c_stripeFrames = 1024;
// Room for 1,024 pairs more than the sample count promises.
constexpr size_t c_stripeSpare = 2048;
// ReplayGain's reference loudness (pink noise at -20 dBFS RMS reads 89 dB).
constexpr double c_pinkReference = 64.82;
// The fastest tempo the beat detector takes for a beat rather than a subdivision of one.
constexpr double c_subdivisionBpm = 200.0;
// From here on a pulse with (almost) nothing between its beats is taken for the eighths of a beat
// at half its tempo: drum patterns put their hats, ghost notes and bass between the beats.
constexpr double c_halfTimeBpm = 140.0;
constexpr double c_offBeatShare = 0.2;
// How near the onset search's tempo, moved to the coarse tempo's metrical level, must come to it:
// the coarse tempo, refined over many beats, is good to a few hundredths of a percent, and a
// search misled by the onsets (noise in a quiet master, an MP3's smeared hats) comes within a
// percent of some relative of it by chance.
constexpr double c_levelTolerance = 0.004;
// From this share of the kicks between the beats of the double tempo on, a slow reading is a
// backbeat at half its tempo (its kick on the and of three; grooves below 0.17, backbeats from
// 0.25 on: the margin keeps a track and its MP3 on the same side).
constexpr double c_breakKickShare = 0.21;
// A break read at half its tempo puts kick drums between the beats of the double (a two-step's
// kick on the and of three): from this share of the kick hits' strength on. A bass note or a kick
// that keeps to the beats leaves next to none there; the break's kicks leave 0.14 and more.
constexpr double c_breakKickHits = 0.07;
// A break's kick pattern fills its bar, two beats of the half reading, and repeats there; a slow
// groove's runs over its bar of four beats (hip-hop's kicks on the sixteenths, as a break's are)
// and barely repeats after two. From this correlation on, the pattern repeats.
constexpr double c_breakBarRepeats = 0.4;
// Below this no beat of drums is counted: a reading so slow whose kick pattern repeats every beat
// has heard the bar (a two-step without its hats repeats best over its bar of 1.4 seconds).
constexpr double c_slowestBeatBpm = 60.0;
// Breaks (jungle, drum and bass) run up to 180 BPM; the margin is the search's one percent. A
// reading whose double is faster is a slow groove (hip-hop at 90-100 BPM, its kicks on the
// sixteenths as a break's are, its hats low-passed or lost in noise), never half of a break.
constexpr double c_breakMaxBpm = 180.0 * 1.01;
// A slower level replaces the fine tempo only where the onsets repeat at it this much better
// than at the fine tempo; where both repeat alike (a click, a steady fast pattern) only the prior
// would choose, and the fine tempo stands.
constexpr double c_slowerLevelComb = 1.05;
// Where the hats fall against a tempo's beat, by the share of their onset strength half a beat
// from their strongest phase: on every eighth near a half, on the sixteenths near a quarter (one
// in four falls half a beat away; a backbeat's snare, which the hat band hears too, adds to it),
// on the beats near 0. Below the first share the hats keep to the beats; from the second on they
// play the eighths.
constexpr double c_hatsOnTheBeatShare = 0.2;
constexpr double c_hatEighthsShare = 0.3;
// A backbeat read at half its tempo repeats at the double nearly as well as at the reading, as
// every beat of the double carries a kick or a snare; a slow beat whose hats play its eighths
// repeats clearly worse at its double, its off-beats being only hats.
constexpr double c_doubleRepeatsAsWell = 0.8;
// The slowest double such a reading is moved to: below it the reading itself is too slow for a
// beat of its own (a backbeat under 60 BPM).
constexpr double c_backbeatDoubleBpm = 120.0;
// Hats on the reading's own eighths put near half their onset strength half a beat from their
// strongest phase; a backbeat's hats on its eighths, the sixteenths of the half reading, put
// about a quarter there. From this share on, the reading is a slow groove and keeps its tempo.
constexpr double c_hatsOwnEighthsShare = 0.4;

// The ReplayGain analysis keeps its state in the library's globals: one analysis at a time in
// the process, whichever deck runs it.
std::mutex s_gainLock;

void setPlayLength(TrackID& id, int value)
{
    id.set(0, static_cast<char>((value >> 8) & 0xff));
    id.set(1, static_cast<char>(value & 0xff));
}

// The running sums of one analysis pass, sample by sample.
struct Measure
{
    explicit Measure(int64_t window) : G(window) {}

    void take(float L, float R, TrackID& id, std::vector<signed char>& stripe)
    {
        peak = std::max({peak, std::fabs(L), std::fabs(R)});
        const int m = static_cast<int>((L + R) * 16383.5f);
        maximum = std::max(maximum, m);
        minimum = std::min(minimum, m);

        const int64_t a = std::abs(m / 32);
        const double w = static_cast<double>(i % G) / static_cast<double>(G - 1);
        rising += static_cast<int64_t>(w * static_cast<double>(a));
        falling += static_cast<int64_t>(static_cast<double>(a) * (1.0 - w));
        if (i > 0 && i % G == 0)
        {
            const int v = static_cast<int>(std::min<int64_t>(((previousRising + falling) / G + 7) / 16, 15));
            previousRising = rising;
            if (idPos < TrackID::sc_nSize)
            {
                if ((i / G) & 1)
                {
                    id.set(idPos, static_cast<char>(v * 16));
                }
                else
                {
                    id.set(idPos, static_cast<char>(id.get(idPos) | v));
                    ++idPos;
                }
            }
            rising = falling = 0;
        }

        if (i % c_stripeFrames == 0)
        {
            // A file that renders longer than its header promised keeps its stripe within the array.
            if (stripePos + 2 <= stripe.size())
            {
                stripe[stripePos++] = static_cast<signed char>(std::min(maximum / 256, 127));
                stripe[stripePos++] = static_cast<signed char>(std::max(minimum / 256, -128));
            }
            maximum /= 2;
            minimum /= 2;
        }
        ++i;
    }

    const int64_t G;
    int64_t i = 0;
    int idPos = 2;
    int64_t rising = 0, falling = 0, previousRising = 0;
    int maximum = 0, minimum = 0;
    size_t stripePos = 0;
    float peak = 0.0f;
};

// Onsets folding best faster than 200 BPM mark a subdivision of the beat: its eighths (half the
// tempo) or, with hats on every sixteenth, its dotted eighths (three quarters). The relative that
// folds the onsets more coherently is the beat.
double beatOfSubdivision(const std::vector<double>& times, double found)
{
    double beat = found / 2;
    double best = -1.0;
    for (const double ratio : {0.5, 0.75})
    {
        const double candidate = found * ratio;
        if (candidate > c_subdivisionBpm || candidate < BPMRecog::m_fBPMRangeMin)
            continue;
        Histogram<double> histogram(128);
        const double coherence = Coherence<double>::computeCoherence(60000.0 / candidate, 0.0, times, 0, -1,
                                                                     histogram, true);
        if (coherence > best)
        {
            best = coherence;
            beat = candidate;
        }
    }
    return beat;
}

// The share of onsets away from the beat at this tempo: outside the most populated sixteenth of
// the beat's phase and its two neighbours.
double offBeatShare(const std::vector<double>& times, double tempo)
{
    constexpr int bins = 16;
    Histogram<double> histogram(bins);
    Coherence<double>::computeCoherence(60000.0 / tempo, 0.0, times, 0, -1, histogram, false);
    int top = 0;
    double all = 0.0;
    for (int b = 0; b < bins; ++b)
    {
        all += histogram.getCount(b);
        if (histogram.getCount(b) > histogram.getCount(top))
            top = b;
    }
    double on = 0.0;
    for (int d = -1; d <= 1; ++d)
        on += histogram.getCount((top + d + bins) % bins);
    return all > 0.0 ? 1.0 - on / all : 0.0;
}

// The onset search's tempo is fine to a thousandth of a BPM but its metrical level is fragile: it
// halves hip-hop and pop-rock, quarters drum and bass, doubles one-drop and ballads, and a lone
// MP3 frame of difference, or an off-beat share a hair either side of its threshold, moves it
// from one level to another. The onset strength's comb with its tempo prior (OnsetTempo) is
// coarse but steady: it hears the whole track through smoothed band energies, so the same music
// as MP3 and as WAV gives it the same level. That level decides: where the fine tempo is the
// coarse one's multiple or fraction (a half, a quarter, two, four, two or three thirds, three or
// four quarters) it is moved to it, keeping its precision; where they are unrelated (a drumless
// ballad's plucked notes, hiss in a noisy break give the search onsets of no tempo of the music)
// the coarse tempo, refined over many beats, is the tempo. The coarse tempo is refined first, so
// that only a close relative counts as one. The prior leans slow, so a move down needs more: the onsets repeat clearly better
// at the slower level, and for a half or a quarter the hats keep to the fine tempo's beats. A
// slow song read at its double has its hats on the beats of that reading; a two-step, a backbeat
// or a bass line at 120-140 BPM repeats better at half its tempo as well, but its hats play its
// eighths: it keeps its tempo.
double atMetricalLevel(double fine, double coarse, const OnsetTempo& onsets)
{
    if (coarse <= 0.0)
        return fine;
    coarse = onsets.refine(coarse);
    if (fine <= 0.0)
        return coarse;
    for (const double ratio : {1.0, 2.0, 0.5, 4.0, 0.25, 1.5, 2.0 / 3.0, 4.0 / 3.0, 0.75})
    {
        const double moved = fine * ratio;
        if (std::fabs(moved - coarse) > c_levelTolerance * coarse || moved > BPMRecog::m_fBPMRangeMax ||
            moved < BPMRecog::m_fBPMRangeMin)
            continue;
        if (ratio < 1.0 && onsets.comb(moved) < c_slowerLevelComb * onsets.comb(fine))
            return fine;
        if ((ratio == 0.5 || ratio == 0.25) && onsets.hatsOffTheBeat(fine) >= c_hatsOnTheBeatShare)
            return fine;
        return moved;
    }
    return coarse;
}
} // namespace

void AudioDeck::recognizeTempo(double rate, float& bpm, float& bpmQuality) const
{
    // The kicks of the low band mark the beat only where a kick falls on every beat: a break, a
    // two-step or a one-drop read from them alone comes out at three quarters, five quarters or
    // a quarter of its tempo. The high band's hats, snares and clicks fill in the grid, as they
    // do for the detector's running estimate, so the recogniser hears the onsets of both.
    std::vector<double> times;
    for (int row = 0; row < BeatDetector::c_iRows; ++row)
    {
        const int events = m_beatDetector.m_aiEventCount[row];
        for (int e = 0; e < events; ++e)
            times.push_back(m_beatDetector.getBeatEvent(row, e) / rate * 1000.0);
    }
    std::sort(times.begin(), times.end());
    const int events = static_cast<int>(times.size());
    double coherence = 0.0;
    double found = BPMRecog::recognizeBPM(times, BPMRecog::m_fBPMRangeMin, BPMRecog::m_fBPMRangeMax, coherence);
    // Folding favours the fastest pulse every onset falls on, so hats on the eighths make a slow
    // track read at double tempo. Like the detector, onsets faster than 200 BPM are read as a
    // subdivision; a fast pulse with nothing between its beats is read as eighths as well, when
    // the low band has onsets of its own (a drum kit, not a lone click).
    if (found > c_subdivisionBpm)
        found = beatOfSubdivision(times, found);
    else if (found >= c_halfTimeBpm && found / 2 >= BPMRecog::m_fBPMRangeMin &&
             m_beatDetector.m_aiEventCount[0] > 0 && offBeatShare(times, found) < c_offBeatShare)
        found /= 2;
    const double coarse = m_onsetTempo.estimate(BPMRecog::m_fBPMRangeMin, BPMRecog::m_fBPMRangeMax);
    found = atMetricalLevel(found, coarse, m_onsetTempo);
    // A reading slower than any beat of drums, whose kick pattern repeats at every one of its
    // beats, is a bar: the beat is at least twice as fast, and the rules below judge its double.
    if (coarse > 0.0 && found < c_slowestBeatBpm && m_onsetTempo.kicksRepeat(found) >= c_breakBarRepeats)
        found *= 2.0;
    // The tempo prior reads a break (drum and bass, a fast breakbeat) at half its tempo: at that
    // level its kick pattern, a bar of the true tempo, repeats every two beats, and its kick hits
    // fall between the beats of the true tempo (a two-step's on the and of three). A slow groove's
    // kick pattern runs over its whole bar, and a bass line or kicks on the beats put no hits
    // between the beats of the double. The groove's hats play its own eighths, where the break's
    // hats or ride play the eighths of its true tempo, the sixteenths of the half-time reading.
    // Only a track long enough for the coarse level has kicks enough to tell.
    // A rock or pop backbeat between 120 and 150 BPM (kick on one and three and the and of three,
    // snare on two and four) is read at half its tempo alike, as the prior leans slow: its kicks
    // too fall between the beats of the double, and the double repeats nearly as well as the
    // reading, unless the hats play the reading's own eighths.
    const double doubled = 2.0 * found;
    const bool breakAtHalf = doubled >= c_halfTimeBpm && doubled <= c_breakMaxBpm &&
                             m_onsetTempo.kickHitsOffTheBeat(doubled) >= c_breakKickHits &&
                             m_onsetTempo.kicksRepeat(found / 2.0) >= c_breakBarRepeats &&
                             m_onsetTempo.hatsOffTheBeat(found) < c_hatEighthsShare;
    const bool backbeatAtHalf = doubled >= c_backbeatDoubleBpm &&
                                m_onsetTempo.kicksOffTheBeat(doubled) >= c_breakKickShare &&
                                m_onsetTempo.hatsOffTheBeat(found) < c_hatsOwnEighthsShare &&
                                m_onsetTempo.comb(doubled) >= c_doubleRepeatsAsWell * m_onsetTempo.comb(found);
    if (coarse > 0.0 && doubled <= c_subdivisionBpm && (breakAtHalf || backbeatAtHalf))
        found = doubled;
    const double t = BPMRecog::round(found, 3);
    if (t > 0.0)
    {
        // The onsets' coherence says how steady the tempo is, not whether it is the beat: where a
        // beat of two thirds or three halves of it repeats as well, the quality falls towards its
        // floor of one half.
        const double steady = BPMRecog::getQualityFromCoherence(coherence, events);
        const double sure = coarse > 0.0 ? m_onsetTempo.certainty(t) : 1.0;
        bpmQuality = static_cast<float>(0.5 + (steady - 0.5) * sure);
        bpm = static_cast<float>(t);
    }
}

bool AudioDeck::analyseFile(const QV::GP::FileName& file, ProgressFileProcessor* progress,
                            QV::GP::ResizableArray<char>& stripe, TrackID& trackId, float& bpm, float& bpmQuality,
                            int& playTime, float& perceivedDb, float& peakDb, int& bitRate, const std::atomic<bool>* cancel)
{
    AudioWave left, right;
    left.create(c_blockFrames, static_cast<uint32_t>(m_outputRate));
    right.create(c_blockFrames, static_cast<uint32_t>(m_outputRate));
    left.setSize(c_blockFrames);
    right.setSize(c_blockFrames);

    if (!load(file.getFull().c_str(), nullptr) || !m_stream || !m_streamBuffer)
        return false;
    // The tempo is found in the track brought to full scale: the beat detector's and the onset
    // strength's thresholds are absolute, and a quietly mastered track would give them few or no
    // onsets. Everything else measures the track as it is. The length and loudness are those of
    // the audio that decodes: a file cut short (a download or copy that stopped) keeps its
    // header's length, and silence in place of the missing part would lower its loudness, which
    // auto-gain then makes up for. The read-ahead learns both from the one decode of the track.
    m_decodeMeasure = DecodeMeasure{};
    m_decodeMeasure.on = true;
    if (bpmQuality < 1.0f)
        m_onsetTempo.reset(static_cast<double>(m_outputRate));
    start();
    // Nothing is played out: the first block is measured as the file has it, without the fade-in
    // that keeps a deck's start from clicking (it would move where the loudness finds the sound).
    m_outputGain = 1.0f;

    bool result = false;
    const int n = getNumSamples();
    if (n < c_minSamples)
    {
        setPlayLength(trackId, std::max(n, 0));
        result = true;
    }
    else
    {
        const double rate = static_cast<double>(m_streamBuffer->getSampleRate());
        const int64_t frames = static_cast<int64_t>(static_cast<double>(m_outputRate) * n / rate);
        // Output frames of audio that decodes; the loudness hears no more. The read-ahead runs
        // ahead of the rendering: it has met the end of what decodes before the rendering gets there.
        auto audible = [&]
        {
            if (!m_decodeMeasure.stopped)
                return frames;
            return std::min(frames, static_cast<int64_t>(static_cast<double>(m_outputRate) *
                                                         static_cast<double>(m_decodeMeasure.end) / rate));
        };
        int64_t heard = 0;
        const size_t stripeSize = 2 * static_cast<size_t>(frames / c_stripeFrames) + c_stripeSpare;
        std::vector<signed char> pairs(stripeSize, 0);
        std::copy_n(stripe.getReadBuffer(), std::min<size_t>(stripe.getSize(), stripeSize), pairs.begin());
        // A track rendered at a lower rate than its own can have fewer than 508 samples: the
        // window keeps at least two samples, so the triangle weight never divides by zero.
        Measure measure(std::max<int64_t>(frames / c_envelopeValues, 2));

        setPlayLength(trackId, static_cast<int>(getTimeTotal() + 0.5f));
        std::unique_lock<std::mutex> gainLock(s_gainLock);
        const bool gainOk = gain_init_analysis(static_cast<long>(m_outputRate)) == INIT_GAIN_ANALYSIS_OK;
        double gainLeft[c_blockFrames];
        double gainRight[c_blockFrames];

        LoudnessFeed loudness(static_cast<int64_t>(m_outputRate) * 5, static_cast<size_t>(m_outputRate / 20));
        const int blocksPerStep = static_cast<int>(m_outputRate * 9.765625e-05f);
        // A reader that never reaches its end must not hold the analyser for ever.
        const int64_t maxSteps = 4 * (frames / (c_blockFrames * std::max(blocksPerStep, 1))) + 1000;
        bool cancelled = false;
        int64_t steps = 0;
        while (!isFinished())
        {
            if (++steps > maxSteps)
            {
                Log::warnf("Analysis: %s does not end where its length says; stopped",
                           QV::GP::shownPath(file).c_str());
                cancelled = true;
                break;
            }
            fetchData(100);
            for (int b = 0; b < blocksPerStep; ++b)
            {
                const bool more = putAudio(&left, &right);
                const float* l = left.getData();
                const float* r = right.getData();
                for (unsigned k = 0; k < c_blockFrames; ++k)
                {
                    gainLeft[k] = l[k] * 32767.0;
                    gainRight[k] = r[k] * 32767.0;
                    measure.take(l[k], r[k], trackId, pairs);
                }
                const int64_t take = std::clamp<int64_t>(audible() - heard, 0, c_blockFrames);
                heard += take;
                if (gainOk)
                    loudness.take(gainLeft, gainRight, static_cast<size_t>(take));
                if (bpmQuality < 1.0f)
                    m_onsetTempo.process(l, r, static_cast<int>(c_blockFrames));
                if (!more)
                    break;
            }
            if (cancel && cancel->load(std::memory_order_relaxed))
                cancelled = true;
            else if (progress)
            {
                const float total = getTimeTotal();
                float percent = 100.0f * getTimePos() / total;
                percent = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
                cancelled = progress->onFilePercentage(percent);
            }
            if (cancelled)
                break;
        }

        const size_t written = cancelled ? pairs.size() : measure.stripePos;
        stripe.lossyResize(written);
        std::copy_n(pairs.begin(), written, reinterpret_cast<signed char*>(stripe.getWriteBuffer()));
        if (!cancelled)
        {
            const int64_t decoded = m_decodeMeasure.end;
            const bool cutShort = decoded < n;
            if (cutShort)
                Log::warnf("Analysis: %s decodes to %lld of the %d samples its header gives; its length and "
                           "loudness "
                           "are those of what decodes",
                           QV::GP::shownPath(file).c_str(), static_cast<long long>(decoded), n);
            playTime = cutShort ? static_cast<int>(static_cast<double>(decoded) / rate) : static_cast<int>(getTimeTotal());
            bitRate = getBitRate();
            // This library's title figure is the loudness against its pink-noise reference, not
            // the recommended gain change: the gain is the reference minus it.
            if (gainOk)
                loudness.finish();
            const double level = gainOk ? gain_get_title() : GAIN_NOT_ENOUGH_SAMPLES;
            const double title = level == GAIN_NOT_ENOUGH_SAMPLES ? level : c_pinkReference - level;
            gainLock.unlock();
            // Silence has no level: peak and loudness stay "not known" (0) rather than infinite.
            const bool silent = measure.peak <= 0.0f;
            peakDb = silent ? 0.0f : static_cast<float>(20.0 * std::log10(1.0 / measure.peak));
            perceivedDb = silent || title == GAIN_NOT_ENOUGH_SAMPLES
                              ? 0.0f
                              : static_cast<float>(20.0 * std::log10(65535.0) + (title - 89.0));
            if (bpmQuality < 1.0f)
            {
                const float peak = m_decodeMeasure.peak;
                m_onsetTempo.finish(peak > 0.0f ? std::min(1.0f / peak, 1000.0f) : 1.0f);
                recognizeTempo(rate, bpm, bpmQuality);
            }
            result = true;
        }
    }
    m_decodeMeasure.on = false;
    m_beatDetector.setFullScale(1.0f);
    stop();
    unload();
    return result;
}

} // namespace engine::deck

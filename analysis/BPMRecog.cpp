/*
 * Estimates the tempo of a list of event times in milliseconds. A candidate tempo is scored by
 * folding the times onto its beat interval and counting the phases in a histogram: the more they
 * pile up in a few bins, the higher the variance, which serves as coherence. recognizeBPM first
 * scans short windows coarsely, adding up the scores per tempo in a map, then narrows the winner
 * in four finer passes over growing windows, and last tries tempi related to it by simple ratios.
 * The times must be in ascending order, because windows are measured by walking forward through
 * them.
 */
#include "analysis/BPMRecog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

template <typename T>
Histogram<T>::Histogram(int iBins) : m_nBins(iBins), m_adCounts(static_cast<size_t>(iBins), T(0))
{
}

// The bin is not checked here, so callers must keep it within the bin count. Every change marks
// the cached figures stale, and they are computed again only when asked for.
template <typename T> void Histogram<T>::add(int iBin, T value)
{
    m_adCounts[static_cast<size_t>(iBin)] += value;
    m_bMaxDirty = m_bMeanDirty = m_bVarDirty = true;
}

template <typename T> void Histogram<T>::clear()
{
    std::fill(m_adCounts.begin(), m_adCounts.end(), T(0));
    m_bMaxDirty = m_bMeanDirty = m_bVarDirty = true;
}

// This is the mean count per bin, not the mean position: 8 events in 4 bins give 2.
template <typename T> T Histogram<T>::getMean()
{
    if (m_bMeanDirty)
    {
        T sum = 0;
        for (T c : m_adCounts)
            sum += c;
        m_dMean = sum / static_cast<T>(m_nBins);
        m_bMeanDirty = false;
    }
    return m_dMean;
}

// Measures how uneven the counts are. With 8 events in 4 bins, an even spread gives 0, while all 8
// in one bin give (36 + 4 + 4 + 4) / 4 = 12.
template <typename T> T Histogram<T>::getVariance()
{
    if (m_bVarDirty)
    {
        const T mean = getMean();
        T sum = 0;
        for (T c : m_adCounts)
            sum += (mean - c) * (mean - c);
        m_dVariance = sum / static_cast<T>(m_nBins);
        m_bVarDirty = false;
    }
    return m_dVariance;
}

// Counts are added to whatever the histogram holds, so it must come in empty, and it is left
// filled. A negative iCount means all events from iStart on, and a start past the end leaves no
// events to count.
template <typename T>
float Coherence<T>::computeCoherence(T intervalMs, T offsetMs, const std::vector<T>& times, int iStart,
                                     int iCount, Histogram<T>& histogram, bool bRefine)
{
    const int n = static_cast<int>(times.size());
    int iFirst = static_cast<int>(std::min(static_cast<float>(iStart), static_cast<float>(n)));
    if (iFirst <= 0)
        iFirst = 0;
    const int iLength =
        iCount < 0 ? n - iFirst
                   : static_cast<int>(std::min(static_cast<float>(iCount), static_cast<float>(n - iFirst)));

    const int iBins = histogram.getBins();
    std::vector<std::vector<T>> phases(static_cast<size_t>(iBins));
    const T invInterval = T(1) / intervalMs;
    for (int e = iFirst; e < iFirst + iLength; ++e)
    {
        // With an interval of 500 ms, an event at 1250 ms is 2.5 beats in; the fraction 0.5 over 8
        // bins gives x = 4 and so bin 4. Taking off the floor also brings negative positions into
        // the range from 0 to 1.
        const T p = (offsetMs + times[static_cast<size_t>(e)]) * invInterval;
        const T x = (p - std::floor(p)) * static_cast<T>(iBins);
        // A fraction just below 1 can round up to the bin count.
        const int iBin = std::clamp(static_cast<int>(std::floor(x)), 0, iBins - 1);
        histogram.add(iBin, T(1));
        phases[static_cast<size_t>(iBin)].push_back(x);
    }
    if (!bRefine)
        return static_cast<float>(histogram.getVariance());

    // Finds the two fullest bins in one walk; a dethroned maximum moves down to second place.
    // Refinement needs both, as a peak lying across a bin edge shows up as two neighbours.
    T maxVal = 0, secondVal = 0;
    int iMax = -1, iSecond = -1;
    for (int b = 0; b < iBins; ++b)
    {
        const T c = histogram.getCount(b);
        if (c > maxVal)
        {
            if (maxVal > secondVal)
            {
                secondVal = maxVal;
                iSecond = iMax;
            }
            maxVal = c;
            iMax = b;
        }
        else if (c > secondVal)
        {
            secondVal = c;
            iSecond = b;
        }
    }
    if (iMax >= 0 && iSecond >= 0)
    {
        // Phase is circular, so the first and last bins are neighbours as well: with 8 bins, a
        // maximum in 0 and a second in 7 give -7, which is turned into 1.
        int d = iMax - iSecond;
        if (d == 1 - iBins)
            d = 1;
        else if (d == iBins - 1)
            d = -1;
        if (d == 1 || d == -1)
        {
            std::vector<T>& top = phases[static_cast<size_t>(iMax)];
            std::sort(top.begin(), top.end());
            // The shift lies within one bin; it is applied to the times as it stands.
            const T newOffset =
                d == -1 ? static_cast<T>(iMax) - top.front() : static_cast<T>(iMax + 1) - top.back();
            // Emptied because the second fold uses the same histogram. That call passes false for
            // bRefine, so the recursion goes one level deep at most.
            histogram.clear();
            return static_cast<float>(
                computeCoherence(intervalMs, newOffset, times, iFirst, iLength, histogram, false) + 0.01);
        }
    }
    return static_cast<float>(histogram.getVariance());
}

// The template bodies are in this source file, so other files can link only against the double
// versions made here.
template class Histogram<double>;
template class Coherence<double>;

double BPMRecog::m_fBPMRangeMin = 40.0;
double BPMRecog::m_fBPMRangeMax = 250.0;
// All ratios are below 1; the users raise them to powers up to 4, and recognizeBPM also divides by
// them to reach faster tempi.
const double BPMRecog::s_afHarmonics[BPMRecog::s_nHarmonics] = {5.0 / 6.0, 4.0 / 5.0, 3.0 / 4.0, 5.0 / 7.0,
                                                                2.0 / 3.0, 3.0 / 5.0, 4.0 / 7.0, 1.0 / 2.0,
                                                                1.0 / 3.0, 1.0 / 5.0};

// Scores evenly spaced tempi, both ends included, and returns a band one step wide around the
// best. On equal scores the lower tempo stays, since only a greater one replaces it; if none
// scores above 0, all three results stay 0.
void BPMRecog::recognizeBPM(const std::vector<double>& times, int iStart, int iCount, double dMinBPM,
                            double dMaxBPM, double dStep, int iBins, double& dLo, double& dHi,
                            double& dBestCoherence, ScanMap* pMap)
{
    dBestCoherence = dLo = dHi = 0.0;
    const double dRange = dMaxBPM - dMinBPM;
    const double dSteps = std::nearbyint(dRange / dStep);
    // Written as a negation so that a NaN, as from an empty range with step 0, returns here too,
    // like a reversed range.
    if (!(dSteps + 1 >= 1))
        return;
    const int iSteps = static_cast<int>(dSteps);
    // The step is fitted to the range so that the last tempo lands on its end: a range of 25 with
    // step 10 rounds to 2 steps of 12.5.
    const double dWidth = iSteps > 0 ? dRange / iSteps : 0.0;
    for (int k = 0; k <= iSteps; ++k)
    {
        const double dBpm = k == 0 ? dMinBPM : dWidth * k + dMinBPM;
        Histogram<double> histogram(iBins);
        const double c = static_cast<double>(
            Coherence<double>::computeCoherence(60000.0 / dBpm, 0.0, times, iStart, iCount, histogram, true));
        if (c > dBestCoherence)
        {
            dBestCoherence = c;
            dLo = dBpm - dWidth / 2;
            dHi = dBpm + dWidth / 2;
        }
        if (!pMap)
            continue;
        // Finding a double by equality works because every window is scanned with the same range
        // and step, which gives identical keys.
        auto it = pMap->find(dBpm);
        if (it == pMap->end())
            pMap->emplace(dBpm, SampleDesc{c, c, iStart, iCount});
        else
        {
            // The sum is raised first, since the replacement below copies it: an entry with best 3
            // and sum 3 that meets a 5 becomes best 5 and sum 8, with the new window.
            it->second.m_dSumCoherence += c;
            if (c > it->second.m_dBestCoherence)
                it->second = SampleDesc{c, it->second.m_dSumCoherence, iStart, iCount};
        }
    }
}

// Counts the event at iIndex and those up to and including dSpanMs after it: times 0, 400 and 900
// with a span of 500 give 2 from index 0.
int BPMRecog::getEventCount(const std::vector<double>& times, int iIndex, double dSpanMs)
{
    const int n = static_cast<int>(times.size());
    if (iIndex < 0 || iIndex >= n)
        return 0;
    const double dLimit = times[static_cast<size_t>(iIndex)] + dSpanMs;
    int i = iIndex;
    while (i < n && times[static_cast<size_t>(i)] <= dLimit)
        ++i;
    return i - iIndex;
}

// Scans a window around the middle of the range, then both halves in the same way. Depth 2 gives
// at most 1 + 2 + 4 = 7 windows. The best single window is kept in the reference arguments, while
// the map gathers the scores of all of them.
void BPMRecog::scanInitialBPMRecursive(const std::vector<double>& times, int iFirst, int iEnd, int iDepth,
                                       double dMinBPM, double dMaxBPM, double dStep, int& iStart, int& iCount,
                                       double& dLo, double& dHi, double& dBestCoherence, ScanMap& map)
{
    if (iEnd - iFirst <= 0)
        return;
    const int iMid = iFirst + (iEnd - iFirst) / 2;
    const int iWindowCount = getEventCount(times, iMid, 5000.0);
    // The count is taken forward from the middle and the start then moved back by half of it: with
    // 20 events in the 5 seconds after event 100, the window is 90 to 109.
    const int iWindowStart = std::max(0, iMid - iWindowCount / 2);
    double dLoW = 0, dHiW = 0, dCoh = 0;
    recognizeBPM(times, iWindowStart, iWindowCount, dMinBPM, dMaxBPM, dStep, 8, dLoW, dHiW, dCoh, &map);
    if (dCoh > dBestCoherence)
    {
        iStart = iWindowStart;
        iCount = iWindowCount;
        dLo = dLoW;
        dHi = dHiW;
        dBestCoherence = dCoh;
    }
    if (iDepth > 0)
    {
        scanInitialBPMRecursive(times, iFirst, iMid, iDepth - 1, dMinBPM, dMaxBPM, dStep, iStart, iCount, dLo,
                                dHi, dBestCoherence, map);
        scanInitialBPMRecursive(times, iMid, iEnd, iDepth - 1, dMinBPM, dMaxBPM, dStep, iStart, iCount, dLo,
                                dHi, dBestCoherence, map);
    }
}

double BPMRecog::recognizeBPM(const std::vector<double>& times, double dMinBPM, double dMaxBPM,
                              double& dCoherence)
{
    const int n = static_cast<int>(times.size());
    // Without events the result is -1 and dCoherence is not written.
    if (n == 0)
        return -1.0;

    int iStart = 0, iCount = 0;
    double dLo = 0, dHi = 0, dBest = 0;
    ScanMap map;
    scanInitialBPMRecursive(times, 0, n, 2, dMinBPM, dMaxBPM, 10.0, iStart, iCount, dLo, dHi, dBest, map);

    double dCentre = 0.0, dBestSum = 0.0;
    for (const auto& [dBpm, desc] : map)
    {
        // The centre is the tempo with the greatest sum over all windows, not the best single
        // score, so a tempo that holds through the track beats one that fits a single passage. Its
        // own best window is where refinement starts.
        if (desc.m_dSumCoherence > dBestSum)
        {
            dBestSum = desc.m_dSumCoherence;
            dCentre = dBpm;
            iStart = desc.m_iStart;
            iCount = desc.m_iLength;
        }
    }
    const double dHalf = (dHi - dLo) / 2;

    struct Pass
    {
        double dStep;
        int iBins;
    };
    // Each pass searches the band the last one returned, with a tenth of the step. From a band 10
    // BPM wide that is 11 tempi per pass, ending with a band 0.001 wide.
    const Pass passes[] = {{1.0, 16}, {0.1, 32}, {0.01, 64}, {0.001, 128}};
    double dFrom = dCentre - dHalf, dTo = dCentre + dHalf;
    for (const Pass& pass : passes)
    {
        // Finer tempo differences show only over a longer stretch, so the window grows fourfold
        // each pass, up to all events. With enough events, start 100 and count 20 become start 90
        // and count 80.
        const int iWider = 4 * iCount;
        int iShift;
        if (iWider <= n)
        {
            iCount = iWider;
            iShift = iWider / 8;
        }
        else
        {
            iCount = n;
            iShift = n / 8;
        }
        iStart = std::max(0, iStart - iShift);
        // Moves the window back when it would run past the last event; iCount is at most n, so the
        // start cannot become negative.
        if (iStart + iCount > n)
            iStart = n - iCount;
        recognizeBPM(times, iStart, iCount, dFrom, dTo, pass.dStep, pass.iBins, dLo, dHi, dBest, nullptr);
        dFrom = dLo;
        dTo = dHi;
    }

    const double dTempo = dLo + (dHi - dLo) / 2;
    double dResult = dTempo;
    for (double dRatio : s_afHarmonics)
    {
        for (int iPower = 1; iPower <= 4; ++iPower)
        {
            const float f = std::pow(static_cast<float>(dRatio), static_cast<float>(iPower));
            // f is below 1, so the product is the slower relative and the quotient the faster: 120
            // with ratio 1/2 gives 60 and 240.
            for (const double c : {dTempo * f, dTempo / f})
            {
                if (c < dMinBPM || c > dMaxBPM)
                    continue;
                // The same bin count and window as in the last pass, since the variance depends on
                // both and would not compare with dBest otherwise.
                Histogram<double> histogram(128);
                const double h = static_cast<double>(Coherence<double>::computeCoherence(
                    60000.0 / c, 0.0, times, iStart, iCount, histogram, true));
                // Every whole multiple of the tempo folds evenly spaced beats just as well,
                // so a faster relative must be more coherent, not merely as coherent:
                // otherwise a clean four-to-the-floor track comes out at double tempo.
                const bool bFaster = c > dTempo;
                // A slower relative wins even when it scores up to 0.1 less. dBest then takes the
                // winner's score, so later candidates are measured against that one, while faster
                // or slower is still judged from dTempo.
                if (bFaster ? h > dBest : dBest <= h + 0.1)
                {
                    dResult = c;
                    dBest = h;
                }
            }
        }
    }
    dCoherence = dBest;
    return dResult;
}

// Maps coherence to a quality from 0.5 to 0.99. The variance of a full pile-up grows with the
// square of the event count, hence the division: coherence 1.5 with 30 events gives 450 / 900 =
// 0.5 and a quality of 0.745.
double BPMRecog::getQualityFromCoherence(double dCoherence, int iEventCount)
{
    if (iEventCount <= 0)
        return 0.5;
    // The square is a 32-bit integer product; it wraps as such for huge counts.
    const int32_t iSquare =
        static_cast<int32_t>(static_cast<uint32_t>(iEventCount) * static_cast<uint32_t>(iEventCount));
    const double x = dCoherence * 300.0 / static_cast<double>(iSquare);
    return x > 1.0 ? 0.99 : 0.5 + 0.49 * x;
}

double BPMRecog::round(double dValue, int iDecimals)
{
    const double f = std::pow(10.0, iDecimals);
    // For 127.456 and 2 decimals, 12745.6 becomes 12746 and then 127.46. The scaled value passes
    // through an int, so it has to fit in one.
    return static_cast<int>(std::nearbyint(dValue * f)) / f;
}

double BPMRecog::findBestCoherence(const std::vector<double>& times, int iStart, int iCount,
                                   double dIntervalMs, Histogram<double>& histogram)
{
    return Coherence<double>::computeCoherence(dIntervalMs, 0.0, times, iStart, iCount, histogram, true);
}

// Looks for the power of a ratio that brings b closest to a, starting from b itself, and returns
// the midpoint between a and that value, with the squared distance in dError. For a = 60 and b =
// 120 it starts at 90 with error 3600, and ratio 1/2 brings it to 60 with error 0. A positive b is
// only ever scaled down, so a relation is found only when a is the lower tempo.
double BPMRecog::computeLowestHarmonicOverlap(double a, double b, double& dError)
{
    double dResult = a + (b - a) / 2;
    dError = (a - b) * (a - b);
    for (double dRatio : s_afHarmonics)
    {
        const float h = static_cast<float>(dRatio);
        float fPower = h;
        for (int i = 0; i < 4; ++i, fPower *= h)
        {
            const double c = fPower * b;
            if ((a - c) * (a - c) < dError)
            {
                dError = (a - c) * (a - c);
                dResult = a + (c - a) / 2;
            }
        }
    }
    return dResult;
}

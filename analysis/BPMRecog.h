// Tempo of a whole track from its beat times: folds the times onto candidate beat
// periods and measures how peaked the phase histogram is ("coherence").
#pragma once

#include <map>
#include <vector>

template <typename T> class Histogram
{
public:
    explicit Histogram(int iBins);

    void add(int iBin, T value);
    void clear();
    int getBins() const { return m_nBins; }
    T getCount(int iBin) const { return m_adCounts[iBin]; }
    T getMean();
    T getVariance();

private:
    int m_nBins;
    std::vector<T> m_adCounts;
    bool m_bMaxDirty = true;
    T m_dInvMax = 0;
    int m_iMaxIdx = -1;
    int m_iMaxVal = 0;
    int m_iSecondIdx = -1;
    int m_iSecondVal = 0;
    bool m_bMeanDirty = true;
    T m_dMean = 0;
    bool m_bVarDirty = true;
    T m_dVariance = 0;
};

template <typename T> class Coherence
{
public:
    // Beat times in ms, ascending; a window is (first index, count), count < 0 meaning
    // to the end.
    static float computeCoherence(T intervalMs, T offsetMs, const std::vector<T>& times, int iStart,
                                  int iCount, Histogram<T>& histogram, bool bRefine);
};

class BPMRecog
{
public:
    struct SampleDesc
    {
        double m_dBestCoherence = 0.0;
        double m_dSumCoherence = 0.0;
        int m_iStart = 0;
        int m_iLength = 0;
    };
    using ScanMap = std::map<double, SampleDesc>;

    // The search range; the settings write them ("Browser.BPMRange.Min", ".Max").
    static double m_fBPMRangeMin;
    static double m_fBPMRangeMax;
    static const int s_nHarmonics = 10;
    static const double s_afHarmonics[s_nHarmonics];

    // The tempo of the list, or -1 for an empty list (coherence is then not written).
    static double recognizeBPM(const std::vector<double>& times, double dMinBPM, double dMaxBPM,
                               double& dCoherence);
    static void recognizeBPM(const std::vector<double>& times, int iStart, int iCount, double dMinBPM,
                             double dMaxBPM, double dStep, int iBins, double& dLo, double& dHi,
                             double& dBestCoherence, ScanMap* pMap);
    static void scanInitialBPMRecursive(const std::vector<double>& times, int iFirst, int iEnd, int iDepth,
                                        double dMinBPM, double dMaxBPM, double dStep, int& iStart,
                                        int& iCount, double& dLo, double& dHi, double& dBestCoherence,
                                        ScanMap& map);
    static int getEventCount(const std::vector<double>& times, int iIndex, double dSpanMs);
    static double getQualityFromCoherence(double dCoherence, int iEventCount);
    static double round(double dValue, int iDecimals);

    static double getIntervalFromBPM(double dBpm) { return 60000.0 / dBpm; }
    static double findBestCoherence(const std::vector<double>& times, int iStart, int iCount,
                                    double dIntervalMs, Histogram<double>& histogram);
    static double computeLowestHarmonicOverlap(double a, double b, double& dError);
};

// The file analyser that all tracks of the collection share, as the tracks use it.
#pragma once

#include "gp/src/ResizableArray.h"

#include <atomic>

namespace QV::GP
{
class FileName;
} // namespace QV::GP

class ContentEntryTrackAnalyzer;
class TrackID;

// Told the progress of an analysis, on the analysing thread.
class ContentEntryTrackAnalyzerSink
{
public:
    virtual ~ContentEntryTrackAnalyzerSink() = default;
    // percent: 0 to 100.
    virtual void onAnalyzerProgress(ContentEntryTrackAnalyzer* analyzer, float percent) {}
};

// Runs a file through a hidden deck. The application creates one and installs it with
// ContentEntryTrack::setAnalyzer; any thread that analyses a track calls it.
class ContentEntryTrackAnalyzer
{
public:
    virtual ~ContentEntryTrackAnalyzer() = default;

    // Fills the stripe data, the identifier (play time in bytes 0-1), loudness, peak, bit rate
    // and play time. Tempo and quality are kept when the quality passed in is 1 or more and
    // replaced otherwise when a tempo is recognised. False when there is no deck, the file
    // cannot be loaded or abort stops it.
    virtual bool analyseFile(const QV::GP::FileName& file, QV::GP::ResizableArray<char>& stripe, TrackID& id,
                             float& bpm, float& bpmQuality, int& playTime, float& perceivedDB, float& peakDB,
                             int& bitRate, const std::atomic<bool>* abort) = 0;
    // Play time in seconds and bit rate of a file; false when it cannot be loaded.
    virtual bool determineTime(const QV::GP::FileName& file, float& playTime, int& bitRate) = 0;

    // Registrations and removals made during a progress pass take effect after it.
    virtual void addCallbackSink(ContentEntryTrackAnalyzerSink* sink) = 0;
    virtual void removeCallbackSink(ContentEntryTrackAnalyzerSink* sink) = 0;
};

// The collection's file analyser: a hidden deck with a stream buffer of its own, never heard,
// through which whole files are played to compute their stripe, identifier, loudness, peak, play
// time, bit rate and tempo. The application makes one at start-up and installs it with
// ContentEntryTrack::setAnalyzer.
//
// Threads: analyseFile and determineTime run on the background thread, one call at a time, so the
// deck is used by one thread only; progress reaches the sinks on that thread without the sink
// lock held. Sinks may be added and removed from any thread, also from within a progress call:
// such changes take effect when the delivery in progress ends.
#pragma once

#include "collection/ContentEntryTrackAnalyzer.h"
#include "engine/deck/AudioDeckBase.h"
#include "gp/src/CriticalSection.h"

#include <memory>
#include <set>

namespace engine::deck
{
class AudioDeck;
class StreamBuffer;
} // namespace engine::deck

class TrackAnalyzer : public ContentEntryTrackAnalyzer, public engine::deck::AudioDeckBase::ProgressFileProcessor
{
public:
    TrackAnalyzer();
    ~TrackAnalyzer() override;
    TrackAnalyzer(const TrackAnalyzer&) = delete;
    TrackAnalyzer& operator=(const TrackAnalyzer&) = delete;

    bool analyseFile(const QV::GP::FileName& file, QV::GP::ResizableArray<char>& stripe, TrackID& id, float& bpm,
                     float& bpmQuality, int& playTime, float& perceivedDB, float& peakDB, int& bitRate,
                     const std::atomic<bool>* abort) override;
    bool determineTime(const QV::GP::FileName& file, float& playTime, int& bitRate) override;
    void addCallbackSink(ContentEntryTrackAnalyzerSink* sink) override;
    void removeCallbackSink(ContentEntryTrackAnalyzerSink* sink) override;

    bool onNewFile(const QV::GP::FileName& file, int index, int count) override { return true; }
    // Tells every sink the percentage; never stops the analysis.
    bool onFilePercentage(float percent) override;

private:
    std::set<ContentEntryTrackAnalyzerSink*> m_setAnalyzerSink;
    bool m_bCallingAnalyzerSink = false;
    QV::GP::CriticalSection m_csAnalyzerSink;
    std::set<ContentEntryTrackAnalyzerSink*> m_setAddAnalyzerSink;
    std::set<ContentEntryTrackAnalyzerSink*> m_setRemoveAnalyzerSink;
    std::unique_ptr<engine::deck::AudioDeck> m_pDeck;
    std::unique_ptr<engine::deck::StreamBuffer> m_pStreamBuffer;
};

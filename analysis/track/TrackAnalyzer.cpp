/*
 * Runs files through a private deck and passes the progress on to a set of registered sinks. The
 * deck does the analysis and gets this object as its progress receiver, which brings the
 * percentages to onFilePercentage. Sink changes made during a delivery wait in two pending sets
 * and are merged when it ends.
 */
#include "analysis/track/TrackAnalyzer.h"

#include "engine/deck/AudioDeck.h"
#include "engine/deck/StreamBuffer.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"

namespace
{
constexpr unsigned c_bufferFrames = 262144;
constexpr float c_analysisRate = 44100.0f;
} // namespace

TrackAnalyzer::TrackAnalyzer()
{
    m_csAnalyzerSink.init();
    Log::logf(Log::eTrace, L"Allocating AudioDeck for analyzing.");
    m_pDeck = std::make_unique<engine::deck::AudioDeck>();
    m_pStreamBuffer = std::make_unique<engine::deck::StreamBuffer>();
    m_pStreamBuffer->allocBuffer(c_bufferFrames);
    // The deck receives a plain pointer to the buffer, so the buffer must exist first and outlive
    // the deck.
    m_pDeck->init(c_analysisRate, m_pStreamBuffer.get());
}

TrackAnalyzer::~TrackAnalyzer()
{
    Log::logf(Log::eTrace, L"Destroying AudioDeck for analyzing.");
    m_pDeck->deinit();
    // The order matters: the deck goes before the buffer it points to. Left to the members' own
    // destruction, the buffer would go first, as it is declared last.
    m_pDeck.reset();
    m_pStreamBuffer.reset();
    m_setAddAnalyzerSink.clear();
    m_setRemoveAnalyzerSink.clear();
    m_csAnalyzerSink.deInit();
    m_setAnalyzerSink.clear();
}

bool TrackAnalyzer::analyseFile(const QV::GP::FileName& file, QV::GP::ResizableArray<char>& stripe, TrackID& id,
                                float& bpm, float& bpmQuality, int& playTime, float& perceivedDB, float& peakDB,
                                int& bitRate, const std::atomic<bool>* abort)
{
    if (!m_pDeck)
        return false;
    return m_pDeck->analyseFile(file, this, stripe, id, bpm, bpmQuality, playTime, perceivedDB, peakDB, bitRate,
                                abort);
}

bool TrackAnalyzer::determineTime(const QV::GP::FileName& file, float& playTime, int& bitRate)
{
    // On failure playTime and bitRate keep the caller's values.
    if (!m_pDeck || !m_pDeck->load(file.getFull().c_str(), nullptr))
        return false;
    playTime = m_pDeck->getTimeTotal();
    bitRate = m_pDeck->getBitRate();
    m_pDeck->unload();
    return true;
}

void TrackAnalyzer::addCallbackSink(ContentEntryTrackAnalyzerSink* sink)
{
    m_csAnalyzerSink.enter();
    // Adding a sink whose removal is still pending just cancels that removal, since it has not
    // left the main set yet.
    if (m_setRemoveAnalyzerSink.erase(sink) == 0)
    {
        if (m_bCallingAnalyzerSink)
            m_setAddAnalyzerSink.insert(sink);
        else
            m_setAnalyzerSink.insert(sink);
    }
    m_csAnalyzerSink.leave();
}

void TrackAnalyzer::removeCallbackSink(ContentEntryTrackAnalyzerSink* sink)
{
    m_csAnalyzerSink.enter();
    // Cancels a pending addition first. A sink found in neither set is ignored.
    if (m_setAddAnalyzerSink.erase(sink) == 0 && m_setAnalyzerSink.count(sink) != 0)
    {
        if (m_bCallingAnalyzerSink)
            m_setRemoveAnalyzerSink.insert(sink);
        else
            m_setAnalyzerSink.erase(sink);
    }
    m_csAnalyzerSink.leave();
}

bool TrackAnalyzer::onFilePercentage(float percent)
{
    m_csAnalyzerSink.enter();
    m_bCallingAnalyzerSink = true;
    // The set does not change while the flag is up (changes wait in the pending sets), so the
    // iteration stays valid while the lock is released around each call.
    for (ContentEntryTrackAnalyzerSink* sink : m_setAnalyzerSink)
    {
        // Skips a sink that an earlier call in this same delivery has removed.
        if (m_setRemoveAnalyzerSink.count(sink) != 0)
            continue;
        m_csAnalyzerSink.leave();
        sink->onAnalyzerProgress(this, percent);
        m_csAnalyzerSink.enter();
    }
    m_bCallingAnalyzerSink = false;
    // A sink is never in both pending sets, because each change first looks in the opposite one,
    // so the order of the two merges does not matter.
    m_setAnalyzerSink.insert(m_setAddAnalyzerSink.begin(), m_setAddAnalyzerSink.end());
    m_setAddAnalyzerSink.clear();
    for (ContentEntryTrackAnalyzerSink* sink : m_setRemoveAnalyzerSink)
        m_setAnalyzerSink.erase(sink);
    m_setRemoveAnalyzerSink.clear();
    m_csAnalyzerSink.leave();
    return false;
}

// The mix automation's side of the engine block: recording the decks' state into the automation
// controls and one tick per block, replaying it onto the decks, showing the replayed tempo, key
// and direction, and holding the decks still after a jump in the mix until they have loaded.
#include "engine/DisqoraEngine.h"

#include "collection/ContentEntry.h"
#include "engine/MixAutomation.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine
{

namespace
{

constexpr int c_none = INT_MAX; // an empty cue point or loop bound
constexpr double c_samplesPerMs = 44.1;
constexpr int c_speedUnit = 2048;
constexpr int c_stretchUnit = 4096;
constexpr unsigned c_noPosition = 0xFFFFFFFFu;
// After a jump in the mix the decks stay still at least this long (ms of rendered audio).
constexpr float c_repositionMs = 500.0f;
// A replayed position this close (samples) is reached by speed, a farther one by a jump.
constexpr int c_positionTolerance = 128;

int samplesOf(double ms)
{
    if (ms < 0.0)
        return c_none;
    return static_cast<int>(std::min(ms * c_samplesPerMs, static_cast<double>(INT_MAX)));
}

double msOf(int samples)
{
    return samples == c_none ? -1.0 : samples / c_samplesPerMs;
}

} // namespace

void DisqoraEngine::showReplayedState()
{
    Control* speed = getAutomationControl(AutoSpeed);
    Control* stretch = getAutomationControl(AutoStretch);
    for (int d = 0; d < c_iDecks; ++d)
    {
        const double p = speed->getValue(d) / static_cast<double>(c_speedUnit);
        const double s = stretch->getValue(d) / static_cast<double>(c_stretchUnit);
        double t = p;
        double k = 1.0;
        bool showKey = true;
        if (ctl(DeckTimeStretchOn)->getValue(d) != 0)
        {
            t = s != 0.0 ? p / s : 0.0;
            k = s * t;
            showKey = t != 0.0;
        }
        const double r = deckAt(d)->getPitchUpDown();
        int reverse = 0;
        if (t < 0.0)
        {
            reverse = 1;
            t = -t;
        }
        int tempo = 32768;
        if (t <= 1.0 - r || t >= 1.0 + r)
            reverse = 0;
        else
            tempo = static_cast<int>((t + r - 1.0) / (2.0 * r) * 65536.0 + 0.5);
        if (showKey)
            ctl(DeckKey)->setValue(d, keyValue(k));
        ctl(DeckTempo)->setValue(d, tempo);
        ctl(DeckReverse)->setValue(d, reverse);
    }
}

void DisqoraEngine::restoreAfterReplay()
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        Control* mode = ctl(DeckScratchMode);
        Control* scratch = ctl(DeckScratch);
        mode->setValue(d, 0);
        scratch->setValue(d, 32768);
        mode->setDirty(d, Control::eDirtyEngine | Control::eDirtySinkClass1);
        scratch->setDirty(d, Control::eDirtyEngine | Control::eDirtySinkClass1);
        for (unsigned id : {DeckKey, DeckTempo, DeckReverse, DeckPlayPause})
            ctl(id)->setDirty(d, Control::eDirtyEngine);
    }
}

void DisqoraEngine::requestReplayLoad(int d)
{
    if (m_decks.isLoading(d) || m_deckLoadPosted[d].load())
        return;
    const SmartPtr<ContentEntry> wanted = m_automate->getCurrentDeckEntry(d);
    if (!wanted)
        return;
    bool differs = false;
    if (!m_decks.tryVisitCurrentEntry(d, [&](const SmartPtr<ContentEntry>& current) {
            differs = current.get() != wanted.get();
        }))
        return; // being replaced this moment: asked again next block
    if (!differs)
        return;
    // The main thread loads it (fetchDeckLoadRequest); a busy slot is tried again next block.
    if (!m_deckLoadLock.tryEnter())
        return;
    if (!m_deckLoadRequest[d])
    {
        m_deckLoadRequest[d] = wanted;
        m_deckLoadPosted[d].store(true);
    }
    m_deckLoadLock.leave();
}

bool DisqoraEngine::repositionWait(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount,
                                   float** inputs, float total)
{
    m_clock.setPhase(0.0f);
    if (!m_replaying)
    {
        m_repositionWait = 0.0f;
        m_automate->clearRepositionPending();
        return false;
    }
    updateEnginePre(0.0f);
    if (!m_automate->getAutomatedValues(false, true, nullptr, nullptr))
        m_automate->setAutomate(false);
    updateEngine(0.0f);
    updateEnginePost(0.0f);
    for (int d = 0; d < c_iDecks; ++d)
    {
        deckAt(d)->setAvgScratchPitch(false, 1.0f);
        ctl(DeckPlayPause)->setValue(d, 0);
        // The pass above may just have started the deck from the replayed tick; held means still
        // for the blocks rendered now, not only from the next pass on.
        deckAt(d)->stop();
    }
    bool result = false;
    for (unsigned b = firstBlock; b < firstBlock + blockCount; ++b)
        result = m_decks.putAudio(pipes, b, inputs);

    bool idle = !m_decks.hasLoadRequest();
    for (int d = 0; d < c_iDecks; ++d)
    {
        requestReplayLoad(d);
        // A request waiting for the main thread counts as loading: the wait lasts until the
        // tracks are in.
        idle = idle && !m_decks.isLoading(d) && !m_deckLoadPosted[d].load();
    }
    m_repositionWait += total;
    if (idle && m_repositionWait > c_repositionMs)
    {
        m_repositionWait = 0.0f;
        m_automate->clearRepositionPending();
    }
    return result;
}

void DisqoraEngine::applyReplayedDeck(int d)
{
    deck::AudioDeckBase* deck = deckAt(d);
    requestReplayLoad(d);
    deck->setPitchPhaseAdjust(0.0f);

    const int x = getAutomationControl(AutoPosition)->getValue(d);
    if (x != m_lastReplayPos[d])
    {
        m_lastReplayPos[d] = x;
        const int diff = samplesOf(std::max(0.0, deck->getPlayPosition(false, 0, true))) - x;
        int tolerance = c_positionTolerance;
        if (m_automate->isOldMixFile())
            tolerance = static_cast<int>(std::fabs(deck->getCurrentTempo()) * 512.0f) + c_positionTolerance;
        if (std::abs(diff) > tolerance)
            deck->setPlayPosition(x / c_samplesPerMs);
        else
            deck->setPitchPhaseAdjust(-350.0f * diff / static_cast<float>(m_pipes.getSampleRate()));
    }

    Control* speed = getAutomationControl(AutoSpeed);
    if (consume(speed, d))
    {
        const int v = speed->getValue(d);
        deck->setScratchMode(4);
        deck->scratchMove(v);
        const float q = std::fabs(v / static_cast<float>(c_speedUnit));
        if (q > 0.5f && q < 1.5f)
            deck->setPitch(q);
    }
    Control* stretch = getAutomationControl(AutoStretch);
    if (consume(stretch, d))
        deck->setTimeStretchFactor(stretch->getValue(d) / static_cast<float>(c_stretchUnit));

    deck::AudioDeckBase::CuePoint cue;
    cue.reset();
    cue.m_pos = msOf(getAutomationControl(AutoCue)->getValue(d));
    deck->setActiveCuePoint(cue);
    deck::AudioDeckBase::CueLoop loop;
    loop.reset();
    loop.m_start = msOf(getAutomationControl(AutoLoopStart)->getValue(d));
    loop.m_end = msOf(getAutomationControl(AutoLoopEnd)->getValue(d));
    deck->setActiveCueLoop(loop);
}

void DisqoraEngine::recordDeckState(int d)
{
    deck::AudioDeckBase* deck = deckAt(d);
    getAutomationControl(AutoPosition)->setValue(d, samplesOf(std::max(0.0, deck->getPlayPosition(false, 0, true))));
    getAutomationControl(AutoCue)->setValue(d, samplesOf(deck->getActiveCuePoint().m_pos));
    const deck::AudioDeckBase::CueLoop& loop = deck->getActiveCueLoop();
    getAutomationControl(AutoLoopStart)->setValue(d, samplesOf(loop.m_start));
    getAutomationControl(AutoLoopEnd)->setValue(d, samplesOf(loop.m_end));
    // Told only when the entry can be read at once; the next block tells it otherwise.
    m_decks.tryVisitCurrentEntry(d, [&](const SmartPtr<ContentEntry>& entry) {
        m_automate->setCurrentDeckEntry(d, entry);
    });
}

bool DisqoraEngine::renderAutomated(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount,
                                    float** inputs, float ms)
{
    Control* position = getAutomationControl(AutoPosition);
    Control* speed = getAutomationControl(AutoSpeed);
    Control* stretch = getAutomationControl(AutoStretch);
    bool result = false;
    for (unsigned b = firstBlock; b < firstBlock + blockCount; ++b)
    {
        updateEnginePre(ms);
        unsigned posA = c_noPosition;
        unsigned posB = c_noPosition;
        const bool ok = m_automate->getAutomatedValues(true, true, &posA, &posB);
        if (posA != c_noPosition)
            position->setValue(0, static_cast<int>(std::min<unsigned>(posA, INT_MAX)));
        if (posB != c_noPosition)
            position->setValue(1, static_cast<int>(std::min<unsigned>(posB, INT_MAX)));
        if (ok)
        {
            for (int d = 0; d < c_iDecks; ++d)
                applyReplayedDeck(d);
        }
        else if (m_automate->getAutomate())
        {
            m_automate->setAutomate(false); // the replay has run out
        }
        updateEngine(ms);
        updateEnginePost(ms);

        const bool recording = m_automate->getRecord();
        if (recording)
            for (int d = 0; d < c_iDecks; ++d)
                recordDeckState(d);
        result = m_decks.putAudio(pipes, b, inputs);
        if (recording)
        {
            for (int d = 0; d < c_iDecks; ++d)
            {
                deck::AudioDeckBase* deck = deckAt(d);
                speed->setValue(d, std::clamp(static_cast<int>(deck->getCurrentPitch() * c_speedUnit), -32768, 32768));
                stretch->setValue(d,
                                  std::clamp(static_cast<int>(deck->getTimeStretchFactor(true) * c_stretchUnit), 0, 65536));
            }
            m_automate->recordAutomatedValues();
        }
    }
    return result;
}

} // namespace engine

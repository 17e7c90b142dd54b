#include "engine/deck/MixerDeck.h"

#include "foundation/Log.h"
#include "gp/src/Timer.h"

#include <iterator>
#include <pthread.h>
#include <sched.h>

namespace engine::deck
{

namespace
{

struct CacheMode
{
    unsigned m_frames;
    float m_ratio;
};

constexpr CacheMode c_cacheModes[] = {
    {1u << 20, 0.5f},
    {1u << 22, 0.66f},
    {1u << 24, 0.75f},
    {1u << 25, 0.75f},
};

} // namespace

void MixerDeck::RefreshThread::run()
{
    // The read-ahead keeps the decks' rings filled while busy workers run: it alone of the
    // application's threads asks for the round-robin real-time policy. A refusal (no real-time
    // rights) leaves it time-sharing.
    sched_param param{};
    param.sched_priority = c_iRefreshPriority;
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    m_owner->refreshThreadBody();
}

void MixerDeck::refreshThreadBody()
{
    while (m_refreshThreadRunning.load())
    {
        {
            std::lock_guard pass(m_refreshPass);
            if (!m_pauseAutoRefresh.load())
                refreshAudio(false);
        }
        QV::GP::HThread::sleepCurrentThread(20);
    }
}

void MixerDeck::pauseAutoRefresh(bool pause)
{
    m_pauseAutoRefresh.store(pause);
    if (pause)
    {
        std::lock_guard waitForThePass(m_refreshPass);
    }
}

void MixerDeck::refreshAudio(bool force)
{
    // A pending request holds back only its own deck: the others go on being read ahead, so a
    // radio station that is slow to answer never starves the decks that play.
    const bool pending = hasLoadRequest();
    if (pending)
        m_loadEvent.signal();

    const uint32_t now = QV::GP::Timer::convertTicksToMS(QV::GP::Timer::getCurrentTicks());
    uint32_t elapsed = now - m_lastRefreshTime;
    if (force)
        elapsed = 20;
    else if (elapsed > 100)
        elapsed = 100;
    else if (elapsed <= 10)
        return;
    m_lastRefreshTime = now;

    for (int d = 0; d < c_iDecks; ++d)
        if (!isPending(d) && m_deck[d].isLoaded())
            m_deck[d].fetchData(elapsed);
}

bool MixerDeck::setDeckCacheMode(int deck, int mode)
{
    if (deck < 0 || deck >= c_iPlayDecks || mode < 0 || mode >= static_cast<int>(std::size(c_cacheModes)))
        return true;
    const CacheMode& m = c_cacheModes[mode];
    if (m.m_frames == m_bufferSize[deck])
        return true;
    m_bufferSize[deck] = m.m_frames;
    if (static_cast<unsigned>(deck) >= m_deckCount)
        return true;
    // The deck plays silence while the ring is replaced, then from where it was once the
    // read-ahead has filled the new ring; the audio thread never waits for the change.
    if (!m_deck[deck].resizeStreamBuffer(m.m_frames, m.m_ratio))
        Log::warnf("Deck set: the cache of deck %d cannot take %u frames; it keeps its own", deck,
                   m.m_frames);
    return true;
}

bool MixerDeck::setPreviewStreamBufferSize(unsigned frames)
{
    m_bufferSize[c_iPreviewDeck] = frames;
    return m_streamBuffer[c_iPreviewDeck].allocBuffer(frames);
}

bool MixerDeck::setPreviewStreamBufferRatio(float ratio)
{
    m_deck[c_iPreviewDeck].setStreamBufferRatio(ratio);
    return true;
}

} // namespace engine::deck

// Questions the application's deck logic, its automatic mix and its forms ask about the decks.
#include "engine/DisqoraEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine
{

namespace
{

// A running deck held or scratched to (nearly) a standstill is not playing.
constexpr float c_standstill = 0.01f;
// While a deck runs, a cue point this close ahead or behind is skipped.
constexpr double c_runningMarginMs = 500.0;
constexpr double c_stoppedMarginMs = 0.1;

} // namespace

bool DisqoraEngine::isDeckPlaying(int d)
{
    if (d < 0 || d >= c_iDecks)
        return false;
    deck::AudioDeckBase* deck = deckAt(d);
    // A loaded deck stands for the deck set's current entry: the entry itself is guarded by a
    // lock that the audio thread, which asks this too, must not wait on.
    if (!deck || !deck->isRunning() || !deck->isLoaded())
        return false;
    if (!m_externalMixer)
    {
        if (ctl(DeckVolume)->getValue(d) == 0)
            return false;
        const int xfader = ctl(XFader)->getValue(0);
        if ((d == 0 && xfader > 253) || (d == 1 && xfader < 2))
            return false;
    }
    return std::fabs(deck->getCurrentTempo()) > c_standstill;
}

int DisqoraEngine::getNextCuePoint(int d, bool forward)
{
    deck::AudioDeckBase* deck = deckAt(d);
    if (!deck)
        return -1;
    const double p = deck->getPlayPosition(false, 0, true);
    const int n = deck->getCuePoints();
    const double margin = deck->isRunning() ? c_runningMarginMs : c_stoppedMarginMs;
    if (forward)
    {
        for (int i = 0; i < n; ++i)
            if (deck->getCuePointPos(i) >= p + margin)
                return i;
        return -1;
    }
    for (int i = n - 1; i >= 0; --i)
        if (deck->getCuePointPos(i) < p - margin)
            return i;
    return -1;
}

const char* DisqoraEngine::getTimeString(int seconds, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    seconds = std::max(seconds, 0);
    if (seconds < 3600)
        std::snprintf(buffer, size, "%dm:%02ds", seconds / 60, seconds % 60);
    else if (seconds > 86399)
        std::snprintf(buffer, size, "%dd:%02dh", seconds / 86400, (seconds % 86400) / 3600);
    else
        std::snprintf(buffer, size, "%dh:%02dm", seconds / 3600, (seconds % 3600) / 60);
    return buffer;
}

} // namespace engine

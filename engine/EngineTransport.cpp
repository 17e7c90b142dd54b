// The transport controls of the control pass: play and pause, the seek position and its
// display, held skips, cue set and jump, the beat loop, reverse, scratch, wind and the phono
// filter switch.
#include "engine/DisqoraEngine.h"

#include <algorithm>
#include <cmath>

namespace engine
{

namespace
{

constexpr int c_seekSteps = 4096;
constexpr float c_skipStep = 0.04f;
constexpr int c_scratchCentre = 32768;
constexpr int c_windCentre = 128;
constexpr float c_windPerStep = 0.0234375f; // 3/128: -3 to +3 at the ends
// "Deck Cue Set Beat Loop" values with a meaning of their own.
constexpr int c_loopTwentyMs = 1023;
constexpr int c_loopWholeTrack = 1024;

} // namespace

void DisqoraEngine::applyPhonoFilter()
{
    Control* sound = ctl(DeckPitchScratchSound);
    if (!sound->testAndClearDirty(0, Control::eDirtyEngine))
        return;
    for (int d = 0; d < c_iDecks; ++d)
        deckAt(d)->setPhonoFilter(sound->getValue(0) != 0);
}

void DisqoraEngine::applyPlayAndSeek()
{
    Control* play = ctl(DeckPlayPause);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!play->testAndClearDirty(d, Control::eDirtyEngine))
            continue;
        if (play->getValue(d) != 0)
            deckAt(d)->start();
        else
            deckAt(d)->stop();
    }

    Control* seek = ctl(DeckSeekPosition);
    for (int d = 0; d < c_iDecks; ++d)
    {
        deck::AudioDeckBase* deck = deckAt(d);
        const double total = deck->getTimeTotal() * 1000.0;
        if (seek->testAndClearDirty(d, Control::eDirtyEngine))
        {
            deck->setPlayPosition(seek->getValue(d) / static_cast<double>(c_seekSteps) * total);
            deck->setLeadInTimeRemain(0.0f);
            continue;
        }
        int p = 0;
        if (total > 0.0)
            p = std::min(c_seekSteps,
                         static_cast<int>(std::lround(deck->getPlayPosition(false, 0, true) / total * c_seekSteps)));
        if (p != seek->getValue(d))
            hold(seek, d, p);
    }
}

void DisqoraEngine::applySkip(Control* skip, std::array<float, c_iDecks>& accumulator, bool forward)
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!skip->isDirty(d, Control::eDirtyEngine))
            continue;
        if (skip->getValue(d) == 0)
        {
            skip->testAndClearDirty(d, Control::eDirtyEngine);
            continue;
        }
        // Held: the bit stays set so that this runs every block; the accumulator survives a
        // release, so short presses add up.
        float a = accumulator[d] + c_skipStep;
        if (a > 1.0f)
        {
            deck::AudioDeckBase* deck = deckAt(d);
            if (forward)
            {
                const float t = deck->getTimePos() + 1.0f;
                if (t < deck->getTimeTotal())
                    deck->setPlayPosition(t * 1000.0);
            }
            else
            {
                const float t = std::max(0.0f, deck->getTimePos() - 1.0f);
                deck->setPlayPosition(t * 1000.0);
            }
            a = 0.0f;
        }
        accumulator[d] = a;
    }
}

void DisqoraEngine::applyCueCommands()
{
    applySkip(ctl(DeckSkipForward), m_skipForward, true);
    applySkip(ctl(DeckSkipBackward), m_skipBackward, false);

    Control* cueSet = ctl(DeckCueSet);
    for (int d = 0; d < c_iDecks && !setsCuePoints(); ++d)
    {
        if (cueSet->getValue(d) == 0)
            continue;
        cueSet->setValueSilent(d, 0);
        deck::AudioDeckBase* deck = deckAt(d);
        deck->setCuePointCurrentPos();
        deck::AudioDeckBase::CuePoint point = deck->getActiveCuePoint();
        point.m_type = 0;
        deck->setActiveCuePoint(point);
    }

    Control* cueJump = ctl(DeckCueJump);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!cueJump->testAndClearDirty(d, Control::eDirtyEngine) || cueJump->getValue(d) == 0)
            continue;
        deckAt(d)->jumpCuePoint(0.0);
        hold(cueJump, d, 0);
    }

    applyBeatLoop();

    Control* reverse = ctl(DeckReverse);
    for (int d = 0; d < c_iDecks; ++d)
        if (reverse->testAndClearDirty(d, Control::eDirtyEngine))
            deckAt(d)->setReverse(reverse->getValue(d) != 0);
}

void DisqoraEngine::applyBeatLoop()
{
    Control* loop = ctl(DeckCueLoop);
    Control* length = ctl(DeckCueSetBeatLoop);
    for (int d = 0; d < c_iDecks; ++d)
    {
        deck::AudioDeckBase* deck = deckAt(d);
        const bool switched = loop->isDirty(d, Control::eDirtyEngine);
        const int n = length->getValue(d);
        // Every block while the loop is on, so the loop follows its length and the tempo.
        if (loop->getValue(d) != 0 && !m_replaying && !m_decks.isLoading(d) && n != 0)
        {
            deck::AudioDeckBase::CueLoop l = deck->getActiveCueLoop();
            l.m_bidirectional = s_bDefaultBiCueLoop;
            double start = l.m_start;
            if (switched)
            {
                start = deck->getPlayPosition(true, getOutputPosition(true), true);
                if (start == 0.0)
                    start = 1e-12; // a start of 0 would read as an empty loop
                l.m_start = start;
            }
            double end = 0.0;
            if (n == c_loopTwentyMs)
                end = start + 20.0;
            else if (n == c_loopWholeTrack)
            {
                l.m_start = 0.0;
                l.m_end = deck->convertSampleToPlayPos(deck->getNumSamples());
                l.m_repeatLimit = -1;
                l.m_bidirectional = true;
                end = deck->getTimeTotal() * 1000.0 - 4.0;
            }
            else if (deck->isBPMQualityOK())
                end = (60.0 / deck->getBPM()) * n * 125.0 + start;
            else
                end = start - 1.0; // no beats known: an empty loop

            const double pos = deck->getPlayPosition(false, 0, true);
            const bool wasInside = l.isInside(pos);
            const double shift = end - l.m_end;
            l.m_end = end;
            // The loop got shorter and left the position behind its new end: move back with it.
            // Cut to less than the way the position had come into it (a whole-track loop cut to
            // a few beats, say), moving with the end would put the position before the loop's
            // start, before the track's start for a loop near it, in silence: it then goes back
            // by whole lengths of the new loop instead. An empty loop moves nothing.
            if (wasInside && !l.isInside(pos) && end > l.m_start)
            {
                double to = pos + shift;
                if (!l.isInside(to))
                    to = l.m_start + std::fmod(pos - l.m_start, end - l.m_start);
                deck->setPlayPosition(to);
            }
            deck->setActiveCueLoop(l);
        }
        if (loop->testAndClearDirty(d, Control::eDirtyEngine))
            deck->setCueLoopActive(loop->getValue(d) != 0);
    }
}

void DisqoraEngine::applyScratch()
{
    Control* mode = ctl(DeckScratchMode);
    Control* scratch = ctl(DeckScratch);
    bool modeChanged = false;
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (mode->testAndClearDirty(d, Control::eDirtyEngine))
        {
            deckAt(d)->setScratchMode(mode->getValue(d));
            modeChanged = true;
        }
    }
    // A mode change flushes the pending platter movement of every deck.
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!modeChanged && !scratch->isDirty(d, Control::eDirtyEngine))
            continue;
        deckAt(d)->scratchMove(scratch->getValue(d) - c_scratchCentre);
        hold(scratch, d, c_scratchCentre);
    }
}

void DisqoraEngine::applyWind()
{
    Control* wind = ctl(DeckWind);
    for (int d = 0; d < c_iDecks; ++d)
        if (wind->testAndClearDirty(d, Control::eDirtyEngine))
            deckAt(d)->setWindSpeed(static_cast<float>(wind->getValue(d) - c_windCentre) * c_windPerStep);
}

} // namespace engine

// Tempo, key lock and the tempo nudges of the control pass: the tempo range, "Deck Tempo
// Up/Down" with key repeat, tempo and key with time stretching, the tempo bend and its jog, and
// the pitch bend.
#include "engine/DisqoraEngine.h"

#include <algorithm>
#include <cmath>

namespace engine
{

namespace
{

constexpr int c_centre = 32768;
// "Deck Tempo Up/Down" is released at its centre; key repeat restarts from here after a release.
constexpr int c_nudgeCentre = 128;
constexpr float c_repeatRestart = -5.0f;
constexpr float c_repeatStep = 0.05f;
// A jogged tempo bend lasts this long (ms of rendered audio).
constexpr float c_bendHoldMs = 50.0f;

} // namespace

float DisqoraEngine::tempoRangeOf(int mode)
{
    switch (mode)
    {
    case 1:
        return 0.5f;
    case 2:
        return 1.0f;
    case 3:
        return 0.1f;
    case 4:
        return 0.08f;
    default:
        return 0.35f;
    }
}

// Linear, with 1.0 at the centre: for a range of 0.1, fader 0 gives 0.9, 32768 gives 1.0 and 65536
// gives 1.1.
double DisqoraEngine::tempoFactor(int fader, double range)
{
    return (1.0 - range) + range * fader / static_cast<double>(c_centre);
}

// Inverse of tempoFactor: 1.05 in a range of 0.1 gives 0.75 * 65536 = 49152. Factors beyond the
// range stop at the fader's ends; the range must not be 0.
int DisqoraEngine::tempoFader(double factor, double range)
{
    const double v = std::trunc((factor + range - 1.0) / (2.0 * range) * 65536.0 + 0.5);
    return static_cast<int>(std::clamp(v, 0.0, 65536.0));
}

// Two slopes meet at the centre so that the ends are an octave either way: 0 gives 0.5, 16384
// gives 0.75, 32768 gives 1.0 and 49152 gives 1.5.
double DisqoraEngine::keyFactor(int key)
{
    const double k = key / static_cast<double>(c_centre);
    return k >= 1.0 ? k : key / 65536.0 + 0.5;
}

int DisqoraEngine::keyValue(double factor)
{
    double k = factor >= 1.0 ? factor : (factor - 0.5) * 2.0;
    k = std::clamp(k, 0.0, 2.0);
    return static_cast<int>(k * c_centre + 0.5);
}

void DisqoraEngine::applyTempoRange()
{
    Control* mode = ctl(DeckTempoRangeMode);
    if (!mode->testAndClearDirty(0, Control::eDirtyEngine))
        return;
    const float range = tempoRangeOf(mode->getValue(0));
    for (int d = 0; d < c_iDecks; ++d)
        deckAt(d)->setPitchUpDown(range);
}

void DisqoraEngine::applyTempoUpDown()
{
    Control* nudge = ctl(DeckTempoUpDown);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!nudge->isDirty(d, Control::eDirtyEngine))
            continue;
        float& repeat = m_tempoRepeat[d];
        const int value = nudge->getValue(d);
        if (value == c_nudgeCentre)
        {
            repeat = c_repeatRestart;
            nudge->testAndClearDirty(d, Control::eDirtyEngine);
            continue;
        }
        // Held off centre: the bit stays set so that this runs every block.
        if (repeat > 1.0f || repeat <= c_repeatRestart)
        {
            tempoStep(d, value);
            // After a press the count climbs from -5.0, so the first repeat comes after about 120
            // blocks; restarting from 0 makes later ones follow about every 20.
            if (repeat > 0.0f)
                repeat = 0.0f;
        }
        repeat += c_repeatStep;
    }
}

void DisqoraEngine::tempoStep(int d, int value)
{
    deck::AudioDeckBase* deck = deckAt(d);
    const float delta = static_cast<float>(value - c_nudgeCentre) * 0.01f;
    const float bpm = deck->getBPM();
    double t = 0.0;
    if (bpm >= 40.0f && bpm <= 250.0f)
    {
        // The step is nonzero because the caller handles the centre value itself; the division
        // below relies on that.
        const double step = std::fabs(delta);
        const double target = deck->getCurrentBPM() + delta;
        // Snaps to multiples of the step: with value 138 the step is 0.1, and 120.04 BPM goes to
        // 120.1 rather than 120.14.
        const double rounded = step * std::trunc(target / step + 0.5);
        t = rounded / (bpm * deck->getAvgScratchPitch());
    }
    else
    {
        // Without a usable BPM the step is a plain fraction of normal speed: value 138 adds 0.001.
        t = deck->getPitch() + delta * 0.01;
    }
    ctl(DeckTempoSync)->setValue(d, 0);
    // Writing the control rather than the deck leaves it to applyTempoAndKey to set the pitch,
    // with the step limited to the tempo range.
    ctl(DeckTempo)->setValue(d, tempoFader(t, deck->getPitchUpDown()));
}

void DisqoraEngine::applyTempoAndKey()
{
    Control* stretchOn = ctl(DeckTimeStretchOn);
    Control* match = ctl(DeckTimeStretchMatch);
    Control* key = ctl(DeckKey);
    Control* tempo = ctl(DeckTempo);
    Control* scratchMode = ctl(DeckScratchMode);
    constexpr uint32_t bit = Control::eDirtyEngine;
    for (int d = 0; d < c_iDecks; ++d)
    {
        deck::AudioDeckBase* deck = deckAt(d);
        if (match->testAndClearDirty(d, bit))
        {
            // A match press in the same block as a key-lock switch is ignored.
            if (!stretchOn->isDirty(d, bit))
            {
                if (match->getValue(d) != 0)
                {
                    // The key is captured before key lock goes on, so the lock starts from the
                    // deck's current key, within the 0.5 to 2.0 that keyValue can express.
                    key->setValue(d, keyValue(deck->getCurrentKey()));
                    stretchOn->setValue(d, 1);
                }
                else
                {
                    stretchOn->setValue(d, 0);
                }
            }
        }
        else
        {
            // The match button shows whether key lock is on.
            match->setValueSilent(d, stretchOn->getValue(d));
        }
        // Comes after the match handling so that a press cannot leave key lock on while the mode
        // is 0.
        if (m_timeStretchMode == 0)
        {
            stretchOn->setValue(d, 0);
            match->setValueSilent(d, 0);
        }

        const bool on = stretchOn->getValue(d) != 0;
        const bool onChanged = stretchOn->isDirty(d, bit);
        const bool tempoChanged = tempo->isDirty(d, bit);
        if (onChanged)
            deck->enableTimeStretch(on);
        const double range = deck->getPitchUpDown();
        const double factor = tempoFactor(tempo->getValue(d), range);
        if (on && (key->isDirty(d, bit) || tempoChanged || onChanged || scratchMode->getValue(d) == 5))
        {
            const double a = deck->getAvgScratchPitch();
            // The stretch makes up for the tempo: key 1.0 at tempo 1.25 and an average scratch
            // pitch of 1.0 gives 0.8, and the pitch becomes 0.8 * 1.25 = 1.0. The factor is read
            // back from the deck so that the pitch fits the one it reports.
            deck->setTimeStretchFactor(static_cast<float>(keyFactor(key->getValue(d)) / (factor * a)));
            deck->setPitch(static_cast<float>(deck->getTimeStretchFactor(false) * factor));
        }
        else if (!on && (onChanged || tempoChanged))
        {
            deck->setPitch(static_cast<float>(factor));
        }
        stretchOn->testAndClearDirty(d, bit);
        key->testAndClearDirty(d, bit);
        tempo->testAndClearDirty(d, bit);
    }
}

void DisqoraEngine::applyTempoBend(float ms)
{
    Control* jog = ctl(DeckTempoBendJogg);
    Control* bend = ctl(DeckTempoBend);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (jog->testAndClearDirty(d, Control::eDirtyEngine))
        {
            const int v = jog->getValue(d);
            if (v != c_nudgeCentre)
            {
                // A tenth of the jog's distance, plus one so that the smallest move still bends:
                // 255 gives 141 and 0 gives 115.
                const int b = v > c_nudgeCentre ? 129 + static_cast<int>((v - 128) * 0.1f)
                                                : 127 - static_cast<int>((128 - v) * 0.1f);
                m_bendHold[d] = c_bendHoldMs;
                bend->setValue(d, b);
            }
            jog->setValue(d, jog->getDefault());
        }
        if (m_bendHold[d] > 0.0f)
        {
            m_bendHold[d] -= ms;
            if (m_bendHold[d] <= 0.0f)
            {
                m_bendHold[d] = 0.0f;
                bend->setValue(d, c_nudgeCentre);
            }
        }
    }
    // Runs after the jog handling so that a bend it starts or ends reaches the deck in the same
    // pass. 128 is a factor of 1.0.
    for (int d = 0; d < c_iDecks; ++d)
        if (bend->testAndClearDirty(d, Control::eDirtyEngine))
            deckAt(d)->setTempoBend(static_cast<float>(bend->getValue(d)) / 128.0f);
}

// Unlike the tempo bend this is an offset around 0: 128 gives 0, 192 gives 0.5 and 0 gives -1.
void DisqoraEngine::applyPitchBend()
{
    Control* bend = ctl(DeckPitchBend);
    for (int d = 0; d < c_iDecks; ++d)
        if (bend->testAndClearDirty(d, Control::eDirtyEngine))
            deckAt(d)->setPitchBend(static_cast<float>(bend->getValue(d)) / 128.0f - 1.0f);
}

void DisqoraEngine::setTimeStretchMode(unsigned mode)
{
    m_timeStretchMode = static_cast<int>(mode);
    if (mode == 0)
    {
        // Decks C and D follow within a block: the pass holds key lock off while the mode is 0.
        ctl(DeckTimeStretchOn)->setValue(0, 0);
        ctl(DeckTimeStretchOn)->setValue(1, 0);
    }
    else if (!deck::AudioDeckBase::s_bTimeStretchHQEnable)
    {
        // Without the HQ switch a nonzero mode becomes 3, whichever was asked for.
        m_timeStretchMode = 3;
    }
    const int chosen = m_timeStretchMode.load();
    // Mode 2 passes false, false; mode 3 passes true, true; the remaining modes, 0 included, pass
    // true, false.
    m_decks.setTimeStretchPSOLA(chosen != 2, chosen == 3);
}

} // namespace engine

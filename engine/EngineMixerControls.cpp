// The mixer-facing controls of the control pass: master, monitor, booth and record outputs,
// crossfader and EQ model, and each deck's channel strip with the external-mixer holds.
#include "engine/DisqoraEngine.h"

#include <algorithm>
#include <cmath>

namespace engine
{

namespace
{


// A 0 to 255 control as the mixer takes it.
unsigned char byteOf(const Control* c, unsigned ch)
{
    // The mask wraps instead of limiting: 256 would become 0 and -1 would become 255, so the
    // control itself has to stay within 0 to 255.
    return static_cast<unsigned char>(c->getValue(ch) & 0xff);
}

} // namespace

void DisqoraEngine::applyMasterOutputs()
{
    deck::MixerDeck& set = m_decks;
    if (Control* c = ctl(MasterVolume); consume(c))
        set.setMasterVolume(byteOf(c, 0));
    if (Control* c = ctl(MasterLimiter); consume(c))
        set.setMasterLimiter(c->getValue(0) != 0);
    if (Control* c = ctl(MasterCueEffect); consume(c))
        set.setMasterCueEffect(c->getValue(0) != 0);
    if (Control* c = ctl(MasterBalance); consume(c))
        set.setMasterBalance(byteOf(c, 0));

    // This switch has no mixer call of its own. It is copied to the decks' automatic gain
    // controls, which applyGain reads.
    Control* autoGain = ctl(MasterAutoGain);
    if (consume(autoGain))
    {
        Control* deckAuto = ctl(DeckGainAuto);
        for (int d = 0; d < c_iDecks; ++d)
        {
            if (autoGain->getValue(0) != 0)
                deckAuto->setValue(d, 1);
            else if (deckAuto->getValue(d) != 0)
            {
                // Gain 128 is the middle, a factor of 1.0 on applyGain's scale. Decks that were
                // not on automatic gain keep the gain set by hand.
                deckAuto->setValue(d, 0);
                ctl(DeckGain)->setValue(d, 128);
            }
        }
    }

    if (Control* c = ctl(MonitorLimiter); consume(c))
        set.setMonitorLimiter(c->getValue(0) != 0);
    if (Control* c = ctl(MonitorVolume); consume(c))
        set.setMonitorVolume(byteOf(c, 0));
    if (Control* c = ctl(MonitorMix); consume(c))
        set.setMonitorMix(byteOf(c, 0));
    if (Control* c = ctl(BoothVolume); consume(c))
        set.setBoothVolume(byteOf(c, 0));
    if (Control* c = ctl(BoothLimiter); consume(c))
        set.setBoothLimiter(c->getValue(0) != 0);
    if (Control* c = ctl(BoothMute); consume(c))
        set.setBoothMute(c->getValue(0) != 0);
    if (Control* c = ctl(RecordingOutGain); consume(c))
        set.setRecordGain(byteOf(c, 0));
    if (Control* c = ctl(RecordingOutLimiter); consume(c))
        set.setRecordLimiter(c->getValue(0) != 0);
}

// The curve is sent ahead of the position, so when both change in one block the position arrives
// with the new curve already set.
void DisqoraEngine::applyCrossfaderAndModel()
{
    if (Control* c = ctl(XFaderCurve); consume(c))
        m_decks.setXFadeCurve(byteOf(c, 0));
    if (Control* c = ctl(EQMode); consume(c))
        m_decks.setEQMode(c->getValue(0));
    if (Control* c = ctl(XFader); consume(c))
        m_decks.setXFader(byteOf(c, 0));
}

// While automatic gain is on, the deck's measured gain is smoothed and written to the gain
// control, which is then sent like a hand movement. The smoothed value in m_autoGain outlasts a
// switch to manual here, so automatic gain resumes from it.
void DisqoraEngine::applyGain()
{
    Control* gain = ctl(DeckGain);
    Control* gainAuto = ctl(DeckGainAuto);
    for (int d = 0; d < c_iDecks; ++d)
    {
        // Moving the gain by hand ends automatic gain; a switch in the same block wins.
        if (gain->isDirty(d, Control::eDirtyEngine) && !gainAuto->isDirty(d, Control::eDirtyEngine) && gainAuto->getValue(d) != 0)
            gainAuto->setValue(d, 0);
        if (gainAuto->getValue(d) != 0)
        {
            const float g = m_decks.getDeckAutoGain(d, true, false);
            float s = m_autoGain[d];
            // Rises are taken at once, while falls close one hundredth of the gap per block: from
            // 2.0 towards 1.0 the next value is 1.99. The speed of the fall thus depends on the
            // block length.
            s = g > s ? g : 0.99f * s + 0.01f * g;
            s = std::clamp(s, 0.25f, 4.0f);
            m_autoGain[d] = s;
            // Logarithmic scale with base 4: 0.25 gives 0, 1.0 gives 128, 2.0 gives 192 and 4.0
            // gives 256, which the clamp below cuts to 255. The limits on s keep the logarithm
            // defined.
            const float v = (std::log(s) / std::log(4.0f) + 1.0f) * 128.0f;
            gain->setValue(d, std::clamp(static_cast<int>(v), 0, 255));
        }
        // The switch's mark is cleared after the test at the top of the loop has used it. The gain
        // is consumed in the same pass, because a mark left by the automatic setValue would look
        // like a hand movement in the next block and end automatic gain.
        gainAuto->testAndClearDirty(d, Control::eDirtyEngine);
        if (consume(gain, d))
            m_decks.setDeckGain(d, byteOf(gain, d));
    }
}

void DisqoraEngine::applyChannelStrips()
{
    applyGain();
    using Band = deck::MixerDeck::eEQBand;
    Control* input = ctl(DeckInputSelect);
    for (int d = 0; d < c_iDecks; ++d)
        if (consume(input, d))
            m_decks.setDeckInputSelect(d, input->getValue(d) != 0);

    Control* volume = ctl(DeckVolume);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!consume(volume, d))
            continue;
        // The lock acts when a change arrives: the control goes back to its default, and that
        // default is what the mixer gets.
        if (m_lockVolume)
            hold(volume, d, volume->getDefault());
        m_decks.setDeckVolume(d, byteOf(volume, d));
    }
    Control* balance = ctl(DeckBalance);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!consume(balance, d))
            continue;
        if (m_lockEQ)
            hold(balance, d, balance->getDefault());
        m_decks.setDeckBalance(d, byteOf(balance, d));
    }
    Control* active = ctl(EQActive);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!consume(active, d))
            continue;
        if (m_lockEQ)
            hold(active, d, 0);
        m_decks.setEqualizerActive(d, active->getValue(d) != 0);
    }

    struct BandControl
    {
        unsigned id;
        Band band;
        bool kill;
    };
    // Kill switches share the band number of the level they cut: EQMid and EQMidKill both use
    // Band(1). EQMidLow and EQMidHigh have no kill entry.
    static constexpr BandControl bands[] = {
        {EQLow, Band(0), false},    {EQLowKill, Band(0), true}, {EQMid, Band(1), false},
        {EQMidLow, Band(2), false}, {EQMidHigh, Band(3), false}, {EQMidKill, Band(1), true},
        {EQHigh, Band(4), false},   {EQHighKill, Band(4), true},
    };
    for (const BandControl& b : bands)
    {
        Control* c = ctl(b.id);
        for (int d = 0; d < c_iDecks; ++d)
        {
            if (!consume(c, d))
                continue;
            // Under the EQ lock a kill switch goes to 0, which means not killed, while a level
            // goes to its own default.
            if (m_lockEQ)
                hold(c, d, b.kill ? 0 : c->getDefault());
            if (b.kill)
                m_decks.setEqualizerBandKill(d, b.band, c->getValue(d) != 0);
            else
                m_decks.setEqualizerBand(d, b.band, byteOf(c, d));
        }
    }
}

// Neither the volume lock nor the EQ lock is consulted here, so filter moves get through while
// those are set.
void DisqoraEngine::applyFilters()
{
    Control* notch = ctl(FilterNotchMode);
    Control* amount = ctl(FilterAmount);
    Control* center = ctl(FilterLowCut);
    Control* width = ctl(FilterWidth);
    Control* resonance = ctl(FilterResonance);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (consume(notch, d))
            m_decks.setFilterNotchMode(d, notch->getValue(d) != 0);
        if (consume(amount, d))
            m_decks.setFilterAmount(d, byteOf(amount, d));
        if (consume(center, d))
            m_decks.setFilterCenter(d, byteOf(center, d));
        if (consume(width, d))
            m_decks.setFilterWidth(d, byteOf(width, d));
        if (consume(resonance, d))
            m_decks.setFilterResonance(d, byteOf(resonance, d));
    }
}

// With an external mixer, punch-in and mute are forced to 0 before they are sent. Crossfader
// assignment and the cue switches are passed on unchanged.
void DisqoraEngine::applyDeckRouting()
{
    Control* punch = ctl(DeckPunchIn);
    Control* mute = ctl(DeckMute);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!consume(punch, d))
            continue;
        if (m_externalMixer)
            hold(punch, d, 0);
        m_decks.setDeckPunchIn(d, byteOf(punch, d));
    }
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!consume(mute, d))
            continue;
        if (m_externalMixer)
            hold(mute, d, 0);
        m_decks.setDeckMute(d, mute->getValue(d) != 0);
    }
    Control* assign = ctl(DeckXFaderAssign);
    Control* cueEffect = ctl(DeckMonitorCueEffect);
    Control* cue = ctl(DeckMonitorCue);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (consume(assign, d))
            m_decks.setDeckXFaderAssignment(d, assign->getValue(d));
        if (consume(cueEffect, d))
            m_decks.setDeckCueEffect(d, cueEffect->getValue(d) != 0);
        if (consume(cue, d))
            m_decks.setDeckCue(d, cue->getValue(d) != 0);
    }
}

} // namespace engine

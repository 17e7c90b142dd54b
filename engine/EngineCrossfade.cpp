// The automatic cross-fade of "X-Fader" and the external-mixer mode with its holds.
#include "engine/DisqoraEngine.h"

#include "engine/MixAutomation.h"

namespace engine
{

namespace
{

// Fade times up to this are a cut.
constexpr float c_cutTime = 0.05f;

} // namespace

// Only arms the fade: the fader itself moves in stepXFade, from the next control pass on. The
// start is read from the control, so a call during a running fade replaces it and carries on from
// where the fader stands.
void DisqoraEngine::setXFade(float time, int target)
{
    m_xfadeValue = static_cast<float>(ctl(XFader)->getValue(0));
    m_xfadeTime = time;
    m_xfadeTarget = static_cast<float>(target);
    m_xfadeActive = true;
}

void DisqoraEngine::stopXFade(bool keep)
{
    if (!m_xfadeActive)
        return;
    // The control already holds the last step, so keeping only pulls the target back to it;
    // inXFade then reports the place where the fade ended.
    if (keep)
        m_xfadeTarget = m_xfadeValue;
    else
    {
        m_xfadeValue = m_xfadeTarget;
        ctl(XFader)->setValue(0, static_cast<int>(m_xfadeValue));
    }
    m_xfadeActive = false;
}

bool DisqoraEngine::inXFade(int& target) const
{
    target = static_cast<int>(m_xfadeTarget);
    return m_xfadeActive;
}

// Runs early in the control pass, before applyCrossfaderAndModel, so a new fader value is applied
// in the same block.
void DisqoraEngine::stepXFade(float ms)
{
    if (!m_xfadeActive)
        return;
    if (m_xfadeTime >= 0.0f)
    {
        if (m_xfadeTime > c_cutTime)
        {
            // The time is for the full 0 to 255 sweep, so shorter ways take less: with 3 ms blocks
            // and 3 s the step is 0.255, and 0 to 255 takes about 1000 blocks. Steps this small
            // would be lost in the integer control, hence the float m_xfadeValue.
            const float step = ms * 255.0f / (m_xfadeTime * 1000.0f);
            if (m_xfadeValue >= m_xfadeTarget)
            {
                m_xfadeValue -= step;
                if (m_xfadeValue <= m_xfadeTarget)
                {
                    m_xfadeValue = m_xfadeTarget;
                    m_xfadeActive = false;
                }
            }
            else
            {
                m_xfadeValue += step;
                if (m_xfadeValue >= m_xfadeTarget)
                {
                    m_xfadeValue = m_xfadeTarget;
                    m_xfadeActive = false;
                }
            }
        }
        else
        {
            m_xfadeValue = m_xfadeTarget;
            m_xfadeActive = false;
        }
    }
    else
    {
        // A negative time counts up to zero: -0.01 s with 3 ms blocks cuts on the fourth pass.
        m_xfadeTime += ms / 1000.0f;
        if (m_xfadeTime >= 0.0f)
        {
            m_xfadeValue = m_xfadeTarget;
            m_xfadeActive = false;
        }
    }
    // Also reached by the pass that ends the fade, which delivers the target, and while a delayed
    // cut waits, which holds the fader at its start value.
    ctl(XFader)->setValue(0, static_cast<int>(m_xfadeValue));
    // In rewrite mode a replay no longer moves the crossfader once a fade has moved it.
    if (m_automate)
        m_automate->setControlRewrite(XFader, 0, true);
}

void DisqoraEngine::setPlayMode(int mode)
{
    m_playMode = mode;
    // The volume hold depends on the play mode; passing the unchanged flag recomputes the holds
    // without resetting the strips.
    setExternalMixer(m_externalMixer);
}

void DisqoraEngine::setExternalMixerEQControls(bool live)
{
    if (live == m_extEQControls)
        return;
    m_extEQControls = live;
    setExternalMixer(m_externalMixer);
}

void DisqoraEngine::setExternalMixerVolumeControls(bool live)
{
    if (live == m_extVolumeControls)
        return;
    m_extVolumeControls = live;
    setExternalMixer(m_externalMixer);
}

void DisqoraEngine::setExternalMixer(bool on)
{
    const bool changed = on != m_externalMixer;
    m_externalMixer = on;
    if (on)
    {
        m_lockVolume = !(m_playMode.load() == 1 || m_playMode.load() == 2) && !m_extVolumeControls;
        m_lockEQ = !m_extEQControls;
    }
    else
    {
        m_lockVolume = false;
        m_lockEQ = false;
    }

    // The strips start flat; every pass after this one sends them again with the holds applied
    // or lifted.
    struct Strip
    {
        unsigned id;
        int flat;
    };
    static constexpr Strip strips[] = {
        {EQActive, 0},   {EQLow, 128},     {EQLowKill, 0},  {EQMidLow, 128},    {EQMid, 128},     {EQMidHigh, 128},
        {EQMidKill, 0},  {EQHigh, 128},    {EQHighKill, 0}, {DeckVolume, 255}, {DeckBalance, 128}, {DeckGain, 128},
    };
    for (int d = 0; d < c_iDecks; ++d)
        for (const Strip& s : strips)
        {
            Control* c = ctl(s.id);
            // Only the switch from off to on resets values; repeated calls from the other setters
            // keep the user's settings.
            if (changed && on)
                c->setValue(d, s.flat);
            c->setDirty(d, Control::eDirtyAll);
        }
    if (changed && on)
    {
        ctl(XFader)->setValue(0, 128);
        ctl(XFader)->setDirty(0, Control::eDirtyAll);
    }
    m_decks.setExternalMixer(on);
}

} // namespace engine

// The deck set's mixer controls and the settings it applies to every deck: each setter converts
// the engine's control value and hands it to the mixer; nothing here locks or allocates.
#include "engine/deck/MixerDeck.h"

#include <algorithm>
#include <cmath>

namespace engine::deck
{

namespace
{

using mixer::AudioMixer;

// 1/255: scales a control byte so that 0 gives 0.0 and 255 gives 1.0.
constexpr float c_byteToUnit = 0.003921569f;
// 1/127: the step that takes 127 control steps to cover one side of the balance.
constexpr float c_byteToBalance = 0.007874016f;
// -1/340, added to 1.0 for each step: a control of 255 leaves a factor of 0.25, so talk never
// silences the master completely.
constexpr float c_duckingPerStep = -0.0029411768f;
// Slightly more than the 340 that would exactly invert c_duckingPerStep. The surplus keeps float
// rounding from dropping a whole step when getMasterTalkDuckingVolume truncates.
constexpr float c_duckingSteps = 340.66669f;

// The mixer takes each control as a float, so switches travel as 1.0 or 0.0.
float switchValue(bool on)
{
    return on ? 1.0f : 0.0f;
}

// Guards the indexing of per-deck state such as m_filterChanged and m_deckTalkOver; a negative
// index is refused too.
bool playDeck(int deck)
{
    return deck >= 0 && deck < MixerDeck::c_iPlayDecks;
}

} // namespace

// Maps a control byte to -1.0 (0) through 0.0 (centre) to 1.0 (255). The two halves are scaled
// separately because 128 has 128 steps below it and only 127 above: 64 gives about -0.496 and 192
// about 0.504.
float MixerDeck::balanceValue(uint8_t value)
{
    // The centre must be exactly zero; the formula for the lower half would give 128/127 - 1,
    // about 0.008, and pull the sound off centre.
    if (value == 128)
        return 0.0f;
    if (value > 128)
        return (value - 128) * c_byteToBalance;
    return value * c_byteToBalance - 1.0f;
}

// Selections 0 to 5 become effect values 1 to 6. Anything else means no effect, including a
// negative number that has wrapped to a large unsigned one.
AudioMixer::eFXSelect MixerDeck::effectSelection(unsigned selection)
{
    return selection <= 5 ? static_cast<AudioMixer::eFXSelect>(selection + 1) : AudioMixer::eFXNone;
}

void MixerDeck::setMasterVolume(uint8_t value)
{
    // The byte is kept as it was set, before ducking, so that setMicTalkOver can run this method
    // again with it when talk starts or ends. Storing the ducked level instead would lower the
    // master a little further at each switch.
    m_masterVolume = value;
    float x = knobValue(value);
    if (m_micTalkOver)
        x *= m_talkDucking;
    // Master controls pass 0 where deck controls pass the deck's index. The cap holds the level at
    // 1.0 or below, whatever knobValue and the ducking factor produce.
    m_mixer.setControl(AudioMixer::MasterVolume, 0, std::min(x, 1.0f));
}

void MixerDeck::setMasterLimiter(bool on)
{
    m_mixer.setControl(AudioMixer::MasterLimiter, 0, switchValue(on));
}

void MixerDeck::setMasterBalance(uint8_t value)
{
    m_mixer.setControl(AudioMixer::MasterBalance, 0, balanceValue(value));
}

void MixerDeck::setMonitorVolume(uint8_t value)
{
    m_mixer.setControl(AudioMixer::MonitorVolume, 0, knobValue(value));
}

void MixerDeck::setMonitorLimiter(bool on)
{
    m_mixer.setControl(AudioMixer::MonitorLimiter, 0, switchValue(on));
}

void MixerDeck::setMonitorMix(uint8_t value)
{
    m_mixer.setControl(AudioMixer::MonitorMix, 0, knobValue(value));
}

void MixerDeck::setBoothVolume(uint8_t value)
{
    m_mixer.setControl(AudioMixer::BoothVolume, 0, knobValue(value));
}

void MixerDeck::setBoothLimiter(bool on)
{
    m_mixer.setControl(AudioMixer::BoothLimiter, 0, switchValue(on));
}

void MixerDeck::setBoothMute(bool on)
{
    m_mixer.setControl(AudioMixer::BoothMute, 0, switchValue(on));
}

void MixerDeck::setRecordingSource(int source)
{
    // The source is a choice, not a level, so its number is passed on unscaled.
    m_mixer.setControl(AudioMixer::RecordingSource, 0, static_cast<float>(source));
}

void MixerDeck::setRecordGain(uint8_t value)
{
    m_mixer.setControl(AudioMixer::RecordGain, 0, knobValue(value));
}

void MixerDeck::setRecordLimiter(bool on)
{
    m_mixer.setControl(AudioMixer::RecordLimiter, 0, switchValue(on));
}

void MixerDeck::setXFader(uint8_t value)
{
    // Converted with knobValue like a volume, not with the signed range of balanceValue.
    m_mixer.setControl(AudioMixer::XFader, 0, knobValue(value));
}

void MixerDeck::setXFadeCurve(uint8_t value)
{
    m_mixer.setControl(AudioMixer::XFadeCurve, 0, knobValue(value));
}

void MixerDeck::enableMasterTempoClick(bool on)
{
    m_mixer.setControl(AudioMixer::MasterTempoClick, 0, switchValue(on));
}

void MixerDeck::setMasterCueEffect(bool on)
{
    m_mixer.setControl(AudioMixer::MasterCueEffect, 0, switchValue(on));
}

void MixerDeck::setDeckXFaderAssignment(int deck, int side)
{
    // The side is a choice like the recording source and goes through unscaled.
    m_mixer.setControl(AudioMixer::DeckXFaderAssignment, deck, static_cast<float>(side));
}

void MixerDeck::setDeckCue(int deck, bool on)
{
    m_mixer.setControl(AudioMixer::DeckCue, deck, switchValue(on));
}

void MixerDeck::setDeckCueEffect(int deck, bool on)
{
    m_mixer.setControl(AudioMixer::DeckCueEffect, deck, switchValue(on));
}

void MixerDeck::setDeckVolume(int deck, uint8_t value)
{
    m_mixer.setControl(AudioMixer::DeckVolume, deck, knobValue(value));
}

void MixerDeck::setDeckMute(int deck, bool on)
{
    m_mixer.setControl(AudioMixer::DeckMute, deck, switchValue(on));
}

void MixerDeck::setDeckPunchIn(int deck, uint8_t value)
{
    // Punch-in has its own conversion, punchInValue, where the other deck levels use knobValue.
    m_mixer.setControl(AudioMixer::DeckPunchIn, deck, punchInValue(value));
}

void MixerDeck::setDeckGain(int deck, uint8_t value)
{
    m_mixer.setControl(AudioMixer::DeckGain, deck, knobValue(value));
}

void MixerDeck::setDeckBalance(int deck, uint8_t value)
{
    m_mixer.setControl(AudioMixer::DeckBalance, deck, balanceValue(value));
}

void MixerDeck::setEqualizerActive(int deck, bool on)
{
    m_mixer.setControl(AudioMixer::EqualizerActive, deck, switchValue(on));
}

void MixerDeck::setEqualizerBand(int deck, eEQBand band, uint8_t value)
{
    // Indexed directly by the band, so the order here must match the order of eEQBand; a new band
    // needs an entry at its own position.
    static constexpr int codes[5] = {AudioMixer::EQLow, AudioMixer::EQMid, AudioMixer::EQLowMid,
                                     AudioMixer::EQHighMid, AudioMixer::EQHigh};
    // The table is read only after this range check, so an unknown band changes nothing.
    if (band >= eEQBandLow && band <= eEQBandHigh)
        m_mixer.setControl(codes[band], deck, knobValue(value));
}

void MixerDeck::setEqualizerBandKill(int deck, eEQBand band, bool on)
{
    // Only low, mid and high have a kill switch. For the other bands the code stays -1 and no
    // control is sent.
    int code = -1;
    if (band == eEQBandLow)
        code = AudioMixer::EQLowKill;
    else if (band == eEQBandMid)
        code = AudioMixer::EQMidKill;
    else if (band == eEQBandHigh)
        code = AudioMixer::EQHighKill;
    if (code >= 0)
        m_mixer.setControl(code, deck, switchValue(on));
}

void MixerDeck::setFilterCenter(int deck, uint8_t value)
{
    m_mixer.setControl(AudioMixer::FilterCenter, deck, knobValue(value));
    // The flag tells the caller of fetchFilterChange that this deck's filter was altered. The
    // control goes to the mixer for whatever index was given, but the flag is an array element and
    // needs a play deck. All five filter setters follow this pattern, and a new one must raise the
    // flag as well.
    if (playDeck(deck))
        m_filterChanged[deck].store(true, std::memory_order_relaxed);
}

void MixerDeck::setFilterWidth(int deck, uint8_t value)
{
    m_mixer.setControl(AudioMixer::FilterWidth, deck, knobValue(value));
    if (playDeck(deck))
        m_filterChanged[deck].store(true, std::memory_order_relaxed);
}

void MixerDeck::setFilterResonance(int deck, uint8_t value)
{
    m_mixer.setControl(AudioMixer::FilterResonance, deck, knobValue(value));
    if (playDeck(deck))
        m_filterChanged[deck].store(true, std::memory_order_relaxed);
}

bool MixerDeck::setFilterNotchMode(int deck, bool on)
{
    m_mixer.setControl(AudioMixer::FilterNotchMode, deck, switchValue(on));
    if (playDeck(deck))
        m_filterChanged[deck].store(true, std::memory_order_relaxed);
    // The result is true even for an index outside the play decks, so it says nothing about
    // whether the flag was raised.
    return true;
}

void MixerDeck::setFilterAmount(int deck, uint8_t value)
{
    m_mixer.setControl(AudioMixer::FilterAmount, deck, knobValue(value));
    if (playDeck(deck))
        m_filterChanged[deck].store(true, std::memory_order_relaxed);
}

void MixerDeck::enableDeckTempoClick(unsigned deck, bool on)
{
    if (deck < c_iPlayDecks)
        m_mixer.setControl(AudioMixer::DeckTempoClick, static_cast<int>(deck), switchValue(on));
}

// Reads and clears the flag in one atomic step, so a change arriving at the same moment is either
// reported now or kept for the next call. Several changes between two calls are reported once.
bool MixerDeck::fetchFilterChange(unsigned deck)
{
    return deck < c_iPlayDecks && m_filterChanged[deck].exchange(false, std::memory_order_relaxed);
}

void MixerDeck::setDeckInputSelect(unsigned deck, bool on)
{
    // The index is unsigned, so this one comparison also drops a negative deck, which arrives as a
    // very large number.
    if (deck < c_iPlayDecks)
        m_mixer.m_bInputSelect[deck] = on;
}

void MixerDeck::setEQMode(int mode)
{
    // The requested mode is kept as given, but the mixer's model follows only for 0 to 3, which
    // become models 1 to 4; another mode leaves the mixer's model as it was.
    m_eqMode = mode;
    if (mode >= 0 && mode <= 3)
        m_mixer.m_nEQModel = mode + 1;
}

void MixerDeck::setMicTalkOver(int deck, bool on)
{
    if (!playDeck(deck))
        return;
    m_deckTalkOver[deck] = on;
    // Taken before the new state is worked out, so that the end of the method can tell a real
    // change from a second deck joining or leaving.
    const bool wasDucked = m_micTalkOver;
    // One deck switching off leaves the master ducked while another still talks.
    m_micTalkOver = std::any_of(m_deckTalkOver.begin(), m_deckTalkOver.end(), [](bool b) { return b; });
    m_mixer.setMicTalkOver(static_cast<unsigned>(deck), on);
    // The master ducks (and comes back) with the switch, not only at the next volume change.
    if (m_micTalkOver != wasDucked)
        setMasterVolume(m_masterVolume);
}

// Turns the control into the factor setMasterVolume multiplies by during talk: 0 gives 1.0, 136
// gives 0.6 and 255 gives 0.25. Only the factor is stored here; it is applied when setMasterVolume
// next runs.
void MixerDeck::setMasterTalkDuckingVolume(uint8_t value)
{
    m_talkDucking = value * c_duckingPerStep + 1.0f;
}

uint8_t MixerDeck::getMasterTalkDuckingVolume() const
{
    // Undoes the setter's formula: a factor of 0.6 gives 0.4 * 340.67, about 136.3, which
    // truncates to the original 136. The clamp keeps the cast within a byte.
    const float steps = std::trunc((1.0f - m_talkDucking) * c_duckingSteps);
    return static_cast<uint8_t>(std::clamp(steps, 0.0f, 255.0f));
}

void MixerDeck::selectMasterEffect(unsigned selection)
{
    // Keeps the caller's own number, while the mixer receives the translated effect value.
    m_masterEffect = selection;
    m_mixer.selectMasterEffect(effectSelection(selection));
}

void MixerDeck::selectDeckEffect(int deck, unsigned selection)
{
    if (playDeck(deck))
        m_mixer.selectDeckEffect(static_cast<unsigned>(deck), effectSelection(selection));
}

void MixerDeck::setMasterEffectParameter(unsigned knob, int value)
{
    // Parameters are scaled from 0..255 to 0..1 without clamping, whereas the button setters pass
    // their number on unscaled.
    m_mixer.setMasterEffectParameter(knob, static_cast<float>(value) * c_byteToUnit);
}

void MixerDeck::setMasterEffectButton(unsigned button, int value)
{
    m_mixer.setMasterEffectButton(button, static_cast<float>(value));
}

void MixerDeck::setDeckEffectParameter(int deck, unsigned knob, int value)
{
    if (playDeck(deck))
        m_mixer.setDeckEffectParameter(static_cast<unsigned>(deck), knob,
                                       static_cast<float>(value) * c_byteToUnit);
}

void MixerDeck::setDeckEffectButton(int deck, unsigned button, int value)
{
    if (playDeck(deck))
        m_mixer.setDeckEffectButton(static_cast<unsigned>(deck), button, static_cast<float>(value));
}

float MixerDeck::getMasterEffectMonitor(unsigned n) const
{
    // Adds n to the first monitor's code, so the codes of the two monitors must stay adjacent in
    // the mixer's enum.
    return n < 2 ? m_mixer.getLevel(AudioMixer::MasterEffectMonitor1 + static_cast<int>(n), 0) : 0.0f;
}

float MixerDeck::getDeckEffectMonitor(int deck, unsigned n) const
{
    return n < 2 ? m_mixer.getLevel(AudioMixer::DeckEffectMonitor1 + static_cast<int>(n), deck) : 0.0f;
}

void MixerDeck::getFilterResponse(unsigned deck, unsigned* values, unsigned count, unsigned height) const
{
    m_mixer.getFilterResponse(deck, values, count, height);
}

void MixerDeck::enableBPMDetectors(bool on)
{
    // Goes through every deck slot; getDeck may give null, and such a slot is skipped.
    for (int d = 0; d < c_iDecks; ++d)
        if (AudioDeckBase* deck = getDeck(d))
            deck->enableBPMDetector(on);
}

void MixerDeck::setTimeStretchPSOLA(bool psola, bool simple)
{
    for (int d = 0; d < c_iDecks; ++d)
        if (AudioDeckBase* deck = getDeck(d))
            deck->setTimeStretchPSOLA(psola, simple);
}

void MixerDeck::setDeckBPMLimit(int mode, float bpm)
{
    // The limit is set on decks 0 and 1 only, unlike the settings above.
    for (int d = 0; d < 2; ++d)
        if (AudioDeckBase* deck = getDeck(d))
            deck->setBPMLimit(mode, bpm);
}

float MixerDeck::getDeckBPMLimit()
{
    // Deck 0 answers for both, since setDeckBPMLimit gives the two the same limit. A missing deck
    // or mode 0 reads as 0.0, meaning no limit.
    AudioDeckBase* deck = getDeck(0);
    return deck && deck->getBPMLimitMode() != 0 ? deck->getBPMLimit() : 0.0f;
}

} // namespace engine::deck

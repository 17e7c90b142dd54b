/*
 * Sets up the controls, decks and clock of a deck mixer and renders its audio block by block. The
 * constructor creates the controls before anything looks them up, and initEngine() then fits the
 * pipes and decks to the device's rate and block size. From there putAudio() drives each call,
 * choosing between plain rendering, automated rendering and waiting for a reposition, depending on
 * the attached mix automation. Deck loads take a separate path: a request is parked in a per-deck
 * slot under a lock and picked up by a later fetch.
 */
#include "engine/DisqoraEngine.h"

#include "dsp/src/DenormalGuard.h"
#include "engine/MixAutomation.h"

#include "collection/ContentEntry.h"

namespace engine
{

namespace
{

// Carries only the id and lower bound; the upper bound comes from automationMaximum().
struct AutomationControlDef
{
    unsigned m_id;
    int m_minimum;
};

// The controls only the mix automation uses, in the order they are made and registered.
constexpr AutomationControlDef c_automationDefs[8] = {
    {AutoPosition, 0}, {AutoSpeed, -32768}, {AutoStretch, 0}, {AutoTrackId, 0},
    {AutoTrackIndex, 0}, {AutoCue, 0},       {AutoLoopStart, 0}, {AutoLoopEnd, 0},
};

// The controls the mixer takes its state from (the master, monitor, booth and record outputs, the
// crossfader and EQ model, each deck's channel strip, filter and routing). The deck set's
// initialisation, at every rate the device runs, gives the mixer its defaults again: these are
// then handed to it anew. The automatic gain's switch goes with the gain, so that taking the gain
// again does not count as moving it by hand.
constexpr unsigned c_mixerStateControls[] = {
    MasterVolume,     MasterLimiter,  MasterCueEffect, MasterBalance,   MonitorLimiter,       MonitorVolume,
    MonitorMix,       BoothVolume,    BoothLimiter,    BoothMute,       RecordingOutGain,     RecordingOutLimiter,
    XFaderCurve,      EQMode,         XFader,          DeckGain,        DeckGainAuto,         DeckInputSelect,
    DeckVolume,       DeckBalance,    EQActive,        EQLow,           EQLowKill,            EQMid,
    EQMidLow,         EQMidHigh,      EQMidKill,       EQHigh,          EQHighKill,           FilterNotchMode,
    FilterAmount,     FilterLowCut,   FilterWidth,     FilterResonance, DeckPunchIn,          DeckMute,
    DeckXFaderAssign, DeckMonitorCueEffect, DeckMonitorCue,
};

// An id without a case of its own gets the largest 32-bit int, so a new control with a narrower
// range needs a case here.
int automationMaximum(unsigned id)
{
    switch (id)
    {
    case AutoSpeed:
        return 32768;
    case AutoStretch:
        return 65536;
    default:
        return 2147483647;
    }
}

// The listed sizes keep a block near 2.9 ms at each rate: 128 / 44100 is 2.90 ms and 139 / 48000
// is 2.90 ms. Other rates keep the caller's size.
unsigned pickBlockFrames(unsigned rate, unsigned frames)
{
    switch (rate)
    {
    case 44100:
        return 128;
    case 48000:
        return 139;
    case 88200:
        return 256;
    case 96000:
        return 279;
    default:
        return frames;
    }
}

} // namespace

// The pipe format given here holds only until initEngine() sets the real one.
DisqoraEngine::DisqoraEngine() : m_pipes(44100, 128, 128)
{
    for (const EngineControlDef& c : c_engineControls)
        m_controls.createControl(String(c.m_name), c.m_id, c.m_channels, c.m_kind, c.m_minimum, c.m_maximum,
                                 c.m_default);
    // The control table has one default for all channels, so the alternating sides are set here:
    // decks 0, 2 and so on get -1, the odd ones 1.
    Control* assign = ctl(DeckXFaderAssign);
    for (unsigned d = 0; d < c_iDecks; ++d)
        assign->setValue(d, (d % 2 == 0) ? -1 : 1);

    // These controls are owned by this array and are not created through m_controls;
    // getAutomationControl() finds them by id.
    for (size_t i = 0; i < m_automationControls.size(); ++i)
    {
        const AutomationControlDef& def = c_automationDefs[i];
        m_automationControls[i] = std::make_unique<Control>(String(), def.m_id, 4, Control::eKindContinuous,
                                                            def.m_minimum, automationMaximum(def.m_id), 0);
    }

    std::array<deck::AudioDeckBase*, c_iDecks> decks{};
    for (int d = 0; d < c_iDecks; ++d)
        decks[d] = deckAt(d);
    m_clock.bind(m_controls, decks);

    fillEffectMemories();
    setInterpolation(2);
    m_deckLoadLock.init();
}

DisqoraEngine::~DisqoraEngine()
{
    m_deckLoadLock.deInit();
    for (auto& control : m_automationControls)
        control.reset();
    for (int i = c_iDecks; i >= 0; --i)
        m_deckLoadRequest[i] = nullptr;
}

Control* DisqoraEngine::getAutomationControl(EAutomationControl id) const
{
    for (const auto& control : m_automationControls)
        if (control->getID() == id)
            return control.get();
    return nullptr;
}

// Passing null detaches the automation, and putAudio() then renders plainly. Otherwise the
// automation receives raw pointers to controls the engine keeps owning, with the table's controls
// registered before the automation's own.
void DisqoraEngine::setMixAutomation(MixAutomation* automation)
{
    m_automate = automation;
    if (!automation)
        return;
    for (const AutomatedControl& c : c_automatedControls)
        automation->addControl(ctl(c.m_id), c.m_takeOver, false);
    for (const auto& control : m_automationControls)
        automation->addControl(control.get(), false, control->getID() == AutoTrackId);
}

// Stores a value without the engine's control pass acting on it. The bit must be cleared after
// setValue(), which raises it; the change bits of other consumers stay set.
void DisqoraEngine::hold(Control* control, unsigned channel, int value)
{
    control->setValue(channel, value);
    control->testAndClearDirty(channel, Control::eDirtyEngine);
}

// blockFrames works both ways: with pickBlock set, the caller gets back the size chosen for the
// rate.
bool DisqoraEngine::initEngine(unsigned sampleRate, unsigned& blockFrames, bool pickBlock, IAppBase* app)
{
    deck::AudioDeckBase::s_bTimeStretchHQEnable = true;
    if (pickBlock)
        blockFrames = pickBlockFrames(sampleRate, blockFrames);
    m_pipes.set(sampleRate, blockFrames, 128);
    // A deck count set earlier survives a new initialisation; zero means none was set, and the
    // full number is used.
    unsigned count = m_decks.getDeckCount();
    if (count == 0)
        count = c_iDecks;
    m_app = app;
    m_decks.init(this, m_pipes, count);
    setDeckCount(count, false);
    // Must follow the deck set's init(), which puts the mixer back to defaults. Raising the engine
    // bit on each channel makes the next control pass hand over the current values, though none of
    // them changed.
    for (unsigned id : c_mixerStateControls)
        if (Control* control = ctl(id))
            for (unsigned ch = 0; ch < control->getChannels(); ++ch)
                control->setDirty(ch, Control::eDirtyEngine);
    return true;
}

bool DisqoraEngine::deinitEngine()
{
    m_decks.deinit();
    return true;
}

void DisqoraEngine::setInterpolation(unsigned mode)
{
    m_interpolation = static_cast<int>(mode);
    for (int d = 0; d < deck::MixerDeck::c_iDecks; ++d)
        if (deck::AudioDeckBase* deck = deckAt(d))
            deck->m_interpolation = m_interpolation;
}

// Holds one request per deck. While one is waiting, a further request is dropped without notice to
// the caller. The flag is tested before the lock to return early, and the slot is tested again
// under it.
void DisqoraEngine::setDeckLoadRequest(int deck, SmartPtr<ContentEntry> entry)
{
    if (deck < 0 || deck >= c_iDecks || m_deckLoadPosted[deck].load())
        return;
    m_deckLoadLock.enter();
    if (!m_deckLoadRequest[deck])
    {
        m_deckLoadRequest[deck] = entry;
        m_deckLoadPosted[deck].store(true);
    }
    m_deckLoadLock.leave();
}

// Can be polled cheaply, as the lock is entered only when the flag is up. The load runs under the
// lock, and the slot is emptied before the flag drops, so a new request finds both free.
void DisqoraEngine::fetchDeckLoadRequest(int deck)
{
    if (deck < 0 || deck >= c_iDecks || !m_deckLoadPosted[deck].load())
        return;
    m_deckLoadLock.enter();
    if (m_deckLoadRequest[deck])
    {
        processLoadDeck(static_cast<unsigned>(deck), m_deckLoadRequest[deck]);
        m_deckLoadRequest[deck] = nullptr;
        m_deckLoadPosted[deck].store(false);
    }
    m_deckLoadLock.leave();
}

void DisqoraEngine::updateMasterTempo(float ms)
{
    m_clock.update(ms);
}

bool DisqoraEngine::putAudio(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount, float** inputs)
{
    QV::DSP::DenormalGuard flushDenormals;
    const float ms = pipes.getBlockDuration();
    const float total = static_cast<float>(blockCount) * ms;
    // The output position is read once, so all decks start from the same instant; calls that
    // continue at a later block keep that mark.
    if (firstBlock == 0)
    {
        const unsigned now = getOutputPosition(true);
        for (int d = 0; d < c_iDecks; ++d)
            deckAt(d)->markUpdateStart(now);
    }
    bool result = false;
    if (m_automate)
    {
        // m_replaying still holds the state of the previous call here. Updating it any earlier
        // would hide the moment a replay ends, and restoreAfterReplay() would not run.
        if (m_replaying)
            showReplayedState();
        if (m_replaying && !m_automate->getAutomate())
            restoreAfterReplay();
        m_replaying = m_automate->getAutomate();
        // A pending reposition takes precedence over replay and recording; recording alone also
        // uses the automated path.
        if (m_automate->isRepositionPending())
            result = repositionWait(pipes, firstBlock, blockCount, inputs, total);
        else if (m_replaying || m_automate->getRecord())
            result = renderAutomated(pipes, firstBlock, blockCount, inputs, ms);
        else
            renderPlain(pipes, firstBlock, blockCount, inputs, ms, result);
    }
    else
    {
        renderPlain(pipes, firstBlock, blockCount, inputs, ms, result);
    }
    for (int d = 0; d < c_iDecks; ++d)
        deckAt(d)->markUpdateEnd(total);
    return result;
}

// Runs the three control passes before each block's audio, so a control change takes effect at a
// block boundary. With firstBlock 2 and blockCount 3 it renders blocks 2, 3 and 4. result keeps
// the last block's outcome and is left untouched when blockCount is 0.
void DisqoraEngine::renderPlain(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount, float** inputs,
                                float ms, bool& result)
{
    for (unsigned b = firstBlock; b < firstBlock + blockCount; ++b)
    {
        updateEnginePre(ms);
        updateEngine(ms);
        updateEnginePost(ms);
        result = m_decks.putAudio(pipes, b, inputs);
    }
}

} // namespace engine

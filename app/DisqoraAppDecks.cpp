// The deck logic joined to the application: the IAppBase deck services answered by it, the
// observers told of deck entries, the deck commands among the controls the application hears,
// held controller buttons repeating in the per-block pass, and the timer's share.
#include "app/DisqoraApp.h"

#include "app/api/BrowserFormBase.h"
#include "app/api/FrameWindowBase.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/Log.h"
#include "mapping/ControlAccessorManager.h"

#include <filesystem>

void DisqoraApp::joinDeckLogic()
{
    setClockOutput(m_pClockOutput.get());
}

void DisqoraApp::initPreviewFolder()
{
    // Preview streams are written into a folder of their own in the per-user data folder until
    // the store gives its private cache: once, so that an audio restart keeps the store's.
    if (m_userDataDir.getDir().empty())
        return;
    QV::GP::FileName previews = m_userDataDir;
    previews.setDir(m_userDataDir.getDir() + "Previews:");
    std::error_code error;
    std::filesystem::create_directories(previews.getSystemPath(false), error);
    if (error)
        Log::warnf("The preview folder %s cannot be made: %s", previews.getSystemPath(false).c_str(),
                   error.message().c_str());
    setPreviewFolder(previews);
}

void DisqoraApp::onControlValueChanged(Control* control, int channel)
{
    // The mapping pages have a sink of their own (PageSelect).
    if (!handleControlChange(control, channel) && !handleMixRecorderControl(control))
        handleApplicationSwitch(control, channel);
}

void DisqoraApp::onDeckEntryChanged(int deck, SmartPtr<ContentEntry> entry)
{
    notifySinks([&](IAppBaseSink* sink) { sink->onDeckEntryChanged(this, deck, entry); });
}

void DisqoraApp::onAutoMixTrackLoaded(int /*deck*/, const SmartPtr<ContentEntry>& entry)
{
    // The browser follows the automatic mix through the current playlist.
    if (::BrowserFormBase* browser = m_pMainWindow ? m_pMainWindow->getBrowserForm() : nullptr)
        browser->showInvisibleTrack(entry);
}

void DisqoraApp::repeatHeldControls(float ms)
{
    mapping::ControlAccessorManager::processRepeatAccessors(ms);
}

void DisqoraApp::tickBpmNudges()
{
    for (unsigned deck = 0; deck < 4; ++deck)
    {
        // A changed edit control restarts the nudge; a released one ends it.
        const int step = getBpmEditStep(deck);
        if (step != m_anBpmEditSeen[deck])
        {
            m_anBpmEditSeen[deck] = step;
            m_anBpmNudge[deck] = step;
        }
        if (m_anBpmNudge[deck] != 0)
            nudgeDeckBPM(deck, nudgeStep(m_anBpmNudge[deck]));
    }
}

void DisqoraApp::setPlayMode(int mode)
{
    DeckLogic::setPlayMode(mode);
}

int DisqoraApp::getPlayMode()
{
    return DeckLogic::getPlayMode();
}

bool DisqoraApp::loadDeck(unsigned deck, SmartPtr<ContentEntry>& entry, bool)
{
    if (std::this_thread::get_id() == m_mainThread)
        return DeckLogic::loadDeck(deck, entry);
    bool first;
    {
        std::lock_guard lock(m_deckLoadsMutex);
        first = m_deckLoads.empty();
        m_deckLoads.emplace_back(deck, entry);
    }
    if (first)
        postCommandExecuteEvent(int(kCommandDeckLoads));
    return true;
}

void DisqoraApp::deliverDeckLoads()
{
    std::vector<std::pair<unsigned, SmartPtr<ContentEntry>>> loads;
    {
        std::lock_guard lock(m_deckLoadsMutex);
        loads.swap(m_deckLoads);
    }
    for (auto& [deck, entry] : loads)
        DeckLogic::loadDeck(deck, entry);
}

engine::deck::AudioDeckBase* DisqoraApp::getDeck(unsigned deck)
{
    return DeckLogic::getDeck(deck);
}

float DisqoraApp::getDeckPlayTime(unsigned deck)
{
    return deck < unsigned(c_iDecks) ? DeckLogic::getDeckPlayTime(deck) : 0.0f;
}

int DisqoraApp::getDeckLockedWarning(unsigned deck)
{
    return deck < unsigned(c_iDecks) ? DeckLogic::getDeckLockedWarning(deck) : 0;
}

int DisqoraApp::getAutoDeckPlaying() const
{
    return DeckLogic::getAutoDeckPlaying();
}

bool DisqoraApp::loadPreviewDeck(SmartPtr<ContentEntry>& entry)
{
    return DeckLogic::loadPreviewDeck(entry);
}

bool DisqoraApp::unloadPreviewDeck()
{
    return DeckLogic::unloadPreviewDeck();
}

SmartPtr<ContentEntry> DisqoraApp::getPreviewEntry()
{
    return DeckLogic::getPreviewEntry();
}

bool DisqoraApp::streamPreviewURL(int deck, const char* url, const QV::GP::FileName& file,
                                  SmartPtr<ContentEntry>& entry)
{
    return DeckLogic::streamPreviewURL(deck, url, file, entry);
}

void DisqoraApp::analyzeLoadedTrack(SmartPtr<ContentEntryTrack>& track, bool userRequest)
{
    DeckLogic::analyzeLoadedTrack(track, userRequest);
}

bool DisqoraApp::isFileInUse(const QV::GP::FileName& file)
{
    return DeckLogic::isFileInUse(file);
}

bool DisqoraApp::isContentEntryInUse(const SmartPtr<ContentEntry>& entry)
{
    return DeckLogic::isContentEntryInUse(entry);
}

float DisqoraApp::getMasterTempo()
{
    return DeckLogic::getMasterTempo();
}

void DisqoraApp::setMasterTempo(float bpm)
{
    DeckLogic::setMasterTempo(bpm);
}

float DisqoraApp::getMasterTempoPhase()
{
    return DeckLogic::getMasterTempoPhase();
}

void DisqoraApp::setMasterTempoPhase(float phase)
{
    DeckLogic::setMasterTempoPhase(phase);
}

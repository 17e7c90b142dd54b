// The quit request and the shutdown: what the user owns is written first, each writer's result
// checked and reported, then every thread, timer, device and manager is stopped in an order in
// which nothing still running reaches something already gone.
#include "Base/GUI/MessageBox/DialogManager.h"
#include "app/DisqoraApp.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "app/api/FrameWindowBase.h"
#include "ab/src/vsa/DisqoraAudio.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListManager.h"
#include "collection/ReadJournal.h"
#include "collection/RemovableDrives.h"
#include "collection/Scheduler.h"
#include "audiofiles/MP4AudioStream.h"
#include "audiofiles/TrackTagHandlers.h"
#include "collection/AudioCDTrackQuery.h"
#include "foundation/DisqoraFileTypes.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "recording/AudioRecorder.h"

#include <algorithm>
#include <chrono>

bool DisqoraApp::OnClose(bool force)
{
    // A switch taken just before the quit (LIVE from a key or a controller) counts: the reactions
    // to the controls changed so far run now, not at the window's next frame, which would come
    // after the quit was decided.
    if (!force)
        runControlSinkPasses();
    if (!force && m_pMainWindow)
    {
        if (!m_pMainWindow->onClose())
            return false;
    }
    else if (!force)
    {
        // Without a main window its quit check runs here: a locked or live program keeps running.
        const char* refusal = nullptr;
        if (getTerminalMode() && !m_bTerminalModeAllowQuit)
            refusal = "Deactivate \"Terminal Mode\" to quit Disqora.";
        else if (m_bLiveMode)
            refusal = "Disable \"LIVE\" mode to quit Disqora.";
        if (refusal)
        {
            Log::log(Log::eWarning, String(refusal));
            doMessageBox(String(refusal), QV::GP::Message::eTypeOK);
            return false;
        }
    }
    beginQuitWatchdog();
    muteAudio(true);
    quit();
    return true;
}

void DisqoraApp::beginQuitWatchdog()
{
    // Runs on the watchdog's thread while the main thread is held elsewhere: it reads nothing of
    // the windows, only what the program keeps in memory.
    m_quitWatchdog.begin(
        [this]
        {
            stopAutoStore();
            Settings current(m_settings);
            if (!serializeSettingsFile(current, true))
                Log::log(Log::eError, String("The settings could not be written."));
            if (!writeMappingFiles())
                Log::log(Log::eError, String("A mapping file could not be written."));
            {
                std::lock_guard store(m_collectionStoreMutex);
                SmartPtr<ContentList> list = m_pCollectionList;
                if (list && list->isStorageEnabled() && m_pContentListManager &&
                    !(m_bKeepEmptyCollectionUnstored && list->getEntryCount() == 0))
                {
                    const CollectionWrite result = writeCollectionFile(
                        list, list->getDirtyState() == eContentListDirtyStateEdited && !m_bCollectionBackedUp);
                    Log::log(result.stored ? Log::eInfo : Log::eError,
                             String(result.stored ? "The collection was stored." : result.error.c_str()));
                }
                // The process ends right after this: a store the main thread would start now
                // could only be cut off.
                m_bCollectionStoresClosed = true;
            }
            if (m_pContentListManager)
                m_pContentListManager->flush();
        });
}

void DisqoraApp::storeCollectionAndPlaylists()
{
    m_shutdownReport.collection = storeCollection();
    if (!m_shutdownReport.collection)
        Log::log(Log::eError, String("Shutdown: the collection could not be stored; the previous file is kept."));
    // The changed playlists too, while the browser still shows them: nothing it leaves behind
    // when its window goes is unsaved.
    if (m_pContentListManager)
        m_pContentListManager->flush();
}

void DisqoraApp::deinitApplication(bool save)
{
    // The stores have begun once a background store under way counts as one: waiting for it (a
    // large collection on a busy machine takes long) must not let the watchdog store a second time
    // and end the process in the middle of the store that follows.
    if (save)
        m_quitWatchdog.storesBegun();
    // The quit's own stores below write what is changed: no background store starts any more.
    stopAutoStore();
    m_storeThread.stop();
    // No peer reaches the application from here on; its loads not yet carried out are dropped.
    deInitOSC();
    {
        std::lock_guard lock(m_deckLoadsMutex);
        m_deckLoads.clear();
    }
    // The mix is kept before the decks are emptied, so the take does not end with their unloads.
    backupUnsavedMix();
    // Each deck's state goes into its entry; a deck still opening its track gives the load up
    // rather than be waited for.
    if (m_bEngineInit)
        for (unsigned deck = 0; deck < 5; ++deck)
            processUnloadDeck(deck, true);
    if (save)
    {
        Settings current;
        retrievePreferences(current);
        m_shutdownReport.settings = serializeSettingsFile(current, true);
        if (!m_shutdownReport.settings)
            reportStoreFailure("The settings could not be written to " + m_settingsFileName.getSystemPath(false) +
                               "; the previous settings file is kept.");
        m_shutdownReport.profile = storeProfile();
    }
    m_pPlaylistAccessor = nullptr;
    if (save)
    {
        // The play cursor is gone: what the decks still held is in the history.
        lockHistoryList();
        // A recording begun on another thread is stored even if its entry has not reached the list yet.
        deliverRecordingEntries();
        storeCollectionAndPlaylists();
        // What the user owns is on the disk: the rest of the shutdown may take only so long.
        m_quitWatchdog.storesDone();
        // The background jobs the user asked for (tag writes and reads) run to their end, as long
        // as they go on; what they changed is stored once more.
        const auto readersWaited = std::chrono::steady_clock::now() + kReaderPatience;
        const bool flushed = flushScheduler();
        if (flushed && m_pCollectionList && m_pCollectionList->getDirtyState() != eContentListDirtyStateTransient)
            storeCollectionAndPlaylists();
        // A thread held in the open of a file that does not answer (a hung network folder)
        // would hold the rest of the shutdown for as long: everything is stored, the process
        // ends here.
        // One patience for both: a file that does not answer usually holds them both.
        const bool loadsEnded =
            !m_bEngineInit || m_decks.waitLoadsEnded(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   readersWaited - std::chrono::steady_clock::now()),
                                                               std::chrono::milliseconds(0)));
        if (!flushed || !loadsEnded)
        {
            ReadJournal::close();
            m_quitWatchdog.endStored("Disqora stored everything and ends without waiting for a file that does not "
                                     "answer.");
        }
    }
    if (m_pBackgroundThread)
    {
        // The pass under way gives way now rather than run its job (an analysis) to its end on a
        // busy machine.
        if (m_pScheduler)
            m_pScheduler->abortWorkerFunc();
        m_pBackgroundThread->terminate();
        m_pBackgroundThread = nullptr;
    }
    QV::GP::VolumeManager::removeListener(this);
    if (m_pPreferencesDialog)
    {
        m_pPreferencesDialog->destroy();
        m_pPreferencesDialog.reset();
    }
    deinitAndDestroyMainFrame();
    deInitAnalysis();
    // The mappings were written by the studio's shutdown; after a failed start-up they never ran.
    deInitMapping();
    if (m_pContentListManager)
        m_pContentListManager->reset();
    m_audioRecorder.setWaveRecord(false, false);
    stopRecorderThread();
    deInitRecorders();
    m_audioRecorder.removeCallbackSink(this);
    if (m_hEventTimer)
    {
        killEventTimer(m_hEventTimer);
        m_hEventTimer = nullptr;
    }
    MP4AudioStream::staticDeInit();
    m_deviceControl.muteAudio(true);
    m_deviceControl.stopMidi();
    m_deviceControl.stopAudio();
    deInitAudioEngine();
    deInitMixRecorder();
    unregisterControlClasses();
    m_pStudioPlayCursor = nullptr;
    m_pCollection = nullptr;
    m_pCollectionList = nullptr;
    m_pContentListManager = nullptr;
    m_pContentCollectionManager = nullptr;
    m_pScheduler = nullptr;
    m_pRemovableDrives.reset();
    AudioCDTrackQuery::set(nullptr);
    RemovableDrives::setCDServices({});
    TrackTagHandlers::deInstall();
    DisqoraFileTypes::staticDeinit();
    app::DisqoraDialogBaseStatic::deInit();
    Base::GUI::MessageBox::DialogManager::deInit();
    ReadJournal::close();
    // The engine wiring runs deinitEngine and the stripe-store wiring StripeManager::deInit here.
    Log::log(Log::eInfo, String("Disqora stopped."));
    Log::deInit();
    ContentEntry::deInitSinkCS();
    m_bStarted = false;
}

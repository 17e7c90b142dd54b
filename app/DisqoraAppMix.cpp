// The mix recorder joined to the application: the engine records into and replays from the
// automation store, the transport controls drive the recorder, and a recorded mix that was never
// saved is written as the newest backup at shutdown, so quitting never loses it.
#include "app/DisqoraApp.h"

#include "Base/GUI/MixExport/MixExportWindows.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "controls/Control.h"
#include "foundation/Log.h"

#include <thread>

void DisqoraApp::initMixRecorder()
{
    // The store takes the control and collection managers, so it follows them.
    if (!m_mixStore.init(this))
    {
        Log::log(Log::eError, String("The mix recorder could not be prepared; mixes are not recorded."));
        return;
    }
    m_bMixStoreInit = true;
    setMixAutomation(&m_mixStore);
}

void DisqoraApp::deInitMixRecorder()
{
    if (!m_bMixStoreInit)
        return;
    // The engine lets go of the store before it is emptied; audio has stopped by now.
    setMixAutomation(nullptr);
    m_mixStore.deinit();
    m_bMixStoreInit = false;
}

void DisqoraApp::backupUnsavedMix()
{
    if (!m_bMixStoreInit)
        return;
    // A take still running at the quit ends here, so the backup holds all of it.
    if (m_mixStore.getRecord())
        m_mixRecorder.setMixRecord(false, true);
    if (m_mixRecorder.isUnsaved() && m_mixStore.getRecordedTicks() > 0)
    {
        if (m_mixRecorder.backupMix())
            Log::log(Log::eInfo, String("The unsaved mix was written as the newest mix backup."));
        else
            Log::log(Log::eError, String("The unsaved mix could not be backed up."));
    }
}

bool DisqoraApp::handleMixRecorderControl(Control* control)
{
    if (!control || !m_bMixStoreInit)
        return false;
    return m_mixRecorder.handleTransportControl(control);
}

bool DisqoraApp::MixHost::askQuestion(const char* stringId)
{
    const std::string text = UserTexts::text(stringId, stringId);
    return m_app.doMessageBox(String(text.c_str()), QV::GP::Message::eTypeYesNo) == QV::GP::Message::eBtnYes;
}

void DisqoraApp::MixHost::showNotice(const char* stringId, bool)
{
    m_app.queueRecorderMessage(stringId);
}

bool DisqoraApp::MixHost::doExportDialog(const char* title, QV::GP::FileName& file, bool& cutTracks)
{
    Log::logf(Log::eInfo, "%s", title);
    bool shown = false;
    const bool confirmed = Base::GUI::MixExport::runMixExportDialog(title, file, cutTracks, shown);
    if (shown)
        return confirmed;
    // Without the dialog skin or a display: the save dialog alone, one file for the whole mix.
    return m_app.doFileDialog(QV::UIA::FileDialog::eFA_SAVE, file, nullptr);
}

void DisqoraApp::MixHost::doExportProgressDialog(const char* title, recording::MixRecorder& recorder)
{
    Log::logf(Log::eInfo, "%s", title);
    if (Base::GUI::MixExport::runMixExportProgressDialog(title, recorder))
        return;
    std::thread worker(
        [&recorder]
        {
            while (recorder.isMixExportRunning())
                recorder.processMixExport();
        });
    worker.join();
}

void DisqoraApp::MixHost::pauseDeckRefresh(bool pause)
{
    m_app.m_decks.pauseAutoRefresh(pause);
}

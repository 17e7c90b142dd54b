// The mix export: the recorded mix plays from its start with the audio output muted while the
// export progress dialog's worker thread renders engine blocks as fast as it can and appends
// them to 16-bit WAV files, a new file at each track change when cutting tracks.
#include "recording/MixRecorder.h"

#include "app/api/IAppBase.h"
#include "collection/Scheduler.h"
#include "controls/AudioSettings.h"
#include "gp/src/FileTypeManager.h"
#include "foundation/Log.h"
#include "recording/MixRecorderHost.h"

#include <cstdio>

namespace recording
{

QV::GP::FileName MixRecorder::exportName(int track) const
{
    // Built from the unnumbered m_exportFile each time, so numbers never pile up: with
    // "MixTrack.wav", track 0 gives "MixTrack01.wav". Without cutting, the name is used as it is.
    QV::GP::FileName name = m_exportFile;
    if (m_cutTracks)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%02i", track + 1);
        name.setNameBody(m_exportFile.getNameBody() + number);
    }
    return name;
}

bool MixRecorder::doWriteMix()
{
    if (m_store->getRecordedTime() == 0.0f)
    {
        m_host->showNotice("IDS_MSG_NO_RECORDING", true);
        return false;
    }
    // Only the first export gets this default; later ones offer the name startMixExport stored.
    if (m_exportFile.getNameBody().empty() && m_app)
    {
        m_exportFile = m_app->getCollectionDir();
        m_exportFile.setName("MixTrack.wav");
    }
    QV::GP::FileName file = m_exportFile;
    bool cut = m_cutTracks;
    // The dialog edits local copies, so cancelling leaves the stored name and switch unchanged.
    if (!m_host->doExportDialog("Start Mix Export", file, cut) || !startMixExport(file, cut))
        return false;
    Scheduler* scheduler = m_app ? m_app->getScheduler() : nullptr;
    // The earlier state is remembered so that dispatching is not turned on afterwards if it was
    // off before.
    const bool dispatching = scheduler && scheduler->isDispatchEnabled();
    if (scheduler)
        scheduler->setDispatchEnabled(false);
    m_host->doExportProgressDialog("Mix Export", *this);
    if (scheduler)
        scheduler->setDispatchEnabled(dispatching);
    if (m_exportCompleted)
        m_host->showNotice("IDS_MSG_RECORDING_DONE", false);
    // Does nothing after a normal end; it stops an export that is still running when the dialog
    // returns. The result is true once an export was started, even if it was cancelled.
    endMixExport(false);
    return true;
}

bool MixRecorder::startMixExport(const QV::GP::FileName& file, bool cutTracks)
{
    if (isMixExportRunning())
        return false;
    m_cutTracks = cutTracks;
    m_exportFile = file;
    m_exportFile.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    m_exportTrack = 0;
    const QV::GP::FileName first = exportName(0);
    m_exportFileText = first.getName();
    AudioSettings* settings = m_app ? m_app->getAudioSettings() : nullptr;
    m_exportRate = settings ? settings->getSampleRate() : 44100;
    // Created before the transport or the audio output is touched, so a failure here leaves both
    // as they were.
    if (!m_exportWriter.create(first, m_exportRate, 16))
    {
        Log::warnf("Mix export: %s cannot be created", first.getSystemPath(false).c_str());
        return false;
    }
    // Recording has to stop first, since setMixPlay refuses to start during a take. Stopping a
    // take can also move the position, so it is set to 0 only afterwards.
    setMixRecord(false, true);
    setMixPlay(false, true);
    if (m_app)
        m_app->muteAudio(true);
    m_host->pauseDeckRefresh(true);
    m_store->setPosition(0);
    setMixPlay(true, true);
    m_exportCompleted = false;
    // Stored last with release order, so a worker that sees true also sees the fields set above.
    m_exportRunning.store(true, std::memory_order_release);
    return true;
}

void MixRecorder::processMixExport()
{
    if (!isMixExportRunning() || !m_app)
        return;
    // One step renders 16 blocks, about 46 ms of audio, then returns so that the dialog's worker
    // can act on a cancel.
    for (int i = 0; i < c_iExportBlocksPerStep; ++i)
    {
        m_app->processAudioExport(m_exportLeft, m_exportRight);
        if (m_exportLeft.getSize() > 0)
            m_exportWriter.writeData(&m_exportLeft, &m_exportRight);
    }
    // Playback that has stopped by itself marks the end of the mix.
    if (!m_store->getAutomate())
    {
        endMixExport(true);
        return;
    }
    const int track = m_store->getCurrentTrack();
    // A negative track keeps the current file open. m_exportTrack starts at 0, so the first track
    // does not reopen its file; track 1 opens "02".
    if (!m_cutTracks || track < 0 || track == m_exportTrack)
        return;
    m_exportTrack = track;
    m_exportWriter.close();
    const QV::GP::FileName next = exportName(track);
    m_exportFileText = next.getName();
    if (!m_exportWriter.create(next, m_exportRate, 16))
    {
        Log::warnf("Mix export: %s cannot be created; the export stops", next.getSystemPath(false).c_str());
        endMixExport(false);
    }
}

void MixRecorder::endMixExport(bool completed)
{
    // Lets the worker, doWriteMix and the destructor all call this; only the first call after a
    // start has an effect.
    if (!isMixExportRunning())
        return;
    // Written before the release store below, so a thread that sees the export ended reads the
    // right result.
    m_exportCompleted = completed;
    m_exportRunning.store(false, std::memory_order_release);
    setMixPlay(false, true);
    m_exportWriter.close();
    m_host->pauseDeckRefresh(false);
    // The output comes back only after playback has stopped, so the exported mix is not heard.
    if (m_app)
        m_app->muteAudio(false);
}

} // namespace recording

// The user's handle on mix automation: the mix recorder's transport controls and details panel
// commands become operations on the engine's automation store; it keeps a rotating set of backup
// files of the recorded mix, runs the save and load dialogs for mix files, and exports a recorded
// mix to 16-bit WAV files, one per track when asked.
#pragma once

#include "audiofiles/WAVAudioStream.h"
#include "dsp/src/AudioWave.h"
#include "foundation/String.h"
#include "gp/src/FileName.h"
#include "recording/AudioControlAutomate.h"

#include <atomic>
#include <cstdint>
#include <string>

class Control;
class IAppBase;

namespace recording
{

class MixRecorderHost;

// Main thread, except the export steps (processMixExport, cancelMixExport and the queries the
// progress dialog reads), which run on the export progress dialog's worker thread while the main
// thread waits in that dialog.
class MixRecorder
{
public:
    enum EControlID : unsigned
    {
        eMasterStartStop = 0,
        ePlay = 2064,
        eRecord = 2065,
        eDub = 2066,
        eSeekNext = 2067,
        eSeekPrev = 2068,
        eSeekForward = 2069,
        eSeekBackward = 2070,
    };
    static constexpr uint32_t c_uForwardSteps = 5;
    static constexpr uint32_t c_uBackwardSteps = 6;
    static constexpr int c_iBackups = 11;
    static constexpr int c_iExportBlocksPerStep = 16;

    MixRecorder(IAppBase* app, AudioControlAutomate* store, MixRecorderHost* host);
    virtual ~MixRecorder();
    MixRecorder(const MixRecorder&) = delete;
    MixRecorder& operator=(const MixRecorder&) = delete;

    // The application's control handler calls this for a change of one of the transport controls
    // 2064, 2065 and 2067 to 2070; false for any other control.
    bool handleTransportControl(Control* control);

    void setMixPlay(bool play, bool noQuestion);
    void setMixRecord(bool record, bool continueMix);
    void seekNextTrack();
    void seekPrevTrack();
    void seekForward();
    void seekBackward();
    void resetMix();
    bool cutMixFromStart();
    // The details panel's discard buttons: ask first, then resetMix or cutMixFromStart.
    bool discardMix();
    bool discardMixBefore();

    // Backups in the collection folder: "mixBackup.qrw" the newest, then "mixBackup000.qrw" to
    // "mixBackup010.qrw", newest first. A failure is shown to the user.
    bool backupMix();
    bool restoreMix();
    // The dialogs; each failure is shown to the user. doSaveAsMix is true when the mix was saved.
    bool doSaveAsMix();
    bool doLoadMix();
    bool saveMix(const QV::GP::FileName& file);
    // Saving the mix again under the name it was loaded or saved with is not offered: this writes
    // nothing and answers false, so a mix always goes out through the save dialog.
    bool doSaveMix();
    bool loadMix(const QV::GP::FileName& file);
    bool isUnsaved() const { return m_unsaved; }
    String getStatus() const;

    // For the details panel and the export progress dialog.
    float getCurrentTime() const;
    float getPrevTime() const;
    float getNextTime() const;
    float getTotalTime() const;
    uint32_t getRecordedSize() const { return m_store->getRecordedSize(); }
    int getTotalMarkers() const { return m_store->getTracks(); }
    int getCurrentMarker() const { return m_store->getCurrentTrack(); }
    SmartPtr<ContentListHistory> getMixHistoryList() { return m_store->getMixHistoryList(); }
    bool checkTracksAvailable(bool checkAgain) { return m_store->checkTracksAvailable(checkAgain); }

    // The export.
    bool doWriteMix();
    bool startMixExport(const QV::GP::FileName& file, bool cutTracks);
    void processMixExport();
    void endMixExport(bool completed);
    void cancelMixExport() { endMixExport(false); }
    bool isMixExportRunning() const { return m_exportRunning.load(std::memory_order_acquire); }
    bool isMixExportCompleted() const { return m_exportCompleted; }
    bool getMixExportCutTracks() const { return m_cutTracks; }
    void getMixExportFileName(String& name) const { name = m_exportFileText.c_str(); }
    const QV::GP::FileName& getMixExportFile() const { return m_exportFile; }

private:
    QV::GP::FileName backupName(int index) const;
    QV::GP::FileName exportName(int track) const;
    void setMixFileType(QV::GP::FileName& file) const;
    Control* appControl(unsigned id) const;

    IAppBase* m_app;
    AudioControlAutomate* m_store;
    MixRecorderHost* m_host;
    int32_t m_recordStart = -1;
    bool m_compress = false;
    bool m_unsaved = true;

    WAVAudioStream m_exportWriter;
    QV::GP::FileName m_exportFile;
    bool m_cutTracks = true;
    std::atomic<bool> m_exportRunning{false};
    bool m_exportCompleted = false;
    int32_t m_exportTrack = 0;
    std::string m_exportFileText;
    uint32_t m_exportRate = 44100;
    AudioWave m_exportLeft;
    AudioWave m_exportRight;
};

} // namespace recording

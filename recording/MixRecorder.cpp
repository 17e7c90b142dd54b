/*
 * Turns transport control changes and panel commands into calls on the automation store, which
 * holds the mix, its position and the two states that most commands test first: playing
 * (getAutomate) and recording (getRecord). Starting a take first puts the existing mix into a
 * rotating set of backup files, then either runs up to the end of the mix or resets it. Stopping a
 * take moves the position back to just before its start. Saving and loading go through the store
 * as well, and failures there are shown through the host.
 */
#include "recording/MixRecorder.h"

#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "recording/MixRecorderHost.h"
#include "recording/MixTicks.h"

#include <cstdio>

namespace recording
{

namespace
{

constexpr const char* c_szBackupBody = "mixBackup";
constexpr const char* c_szMixExt = ".qrw";

} // namespace

MixRecorder::MixRecorder(IAppBase* app, AudioControlAutomate* store, MixRecorderHost* host)
    : m_app(app), m_store(store), m_host(host)
{
}

MixRecorder::~MixRecorder()
{
    // Does nothing unless an export is running; in that case the app, store and host are still
    // used here, so they must outlive this object.
    endMixExport(false);
}

Control* MixRecorder::appControl(unsigned id) const
{
    ControlManager* controls = m_app ? m_app->getControlManager() : nullptr;
    return controls ? controls->getControlByID(id) : nullptr;
}

void MixRecorder::setMixFileType(QV::GP::FileName& file) const
{
    DisqoraFileTypes* types = m_app ? m_app->getFileTypes() : nullptr;
    // Without a registered type the file keeps the one it has.
    if (types && types->m_hTypeQRW)
        file.setType(types->m_hTypeQRW);
}

bool MixRecorder::handleTransportControl(Control* control)
{
    if (!control)
        return false;
    const int value = control->getValue(0);
    switch (control->getID())
    {
    case ePlay:
        // Cleared, so that the per-block pass shows the real playback state when refused.
        control->testAndClearDirty(0, Control::eDirtyEngine);
        setMixPlay(value != 0, false);
        return true;
    case eRecord:
        control->testAndClearDirty(0, Control::eDirtyEngine);
        // With continueMix true, the record control extends the existing mix instead of starting
        // an empty one.
        setMixRecord(value != 0, true);
        return true;
    case eSeekNext:
    case eSeekPrev:
        if (value != 0)
        {
            if (control->getID() == eSeekNext)
                seekNextTrack();
            else
                seekPrevTrack();
            // Set back to 0 after the seek. A call that finds 0 seeks nothing but still counts as
            // handled.
            control->setValue(0, 0);
        }
        return true;
    case eSeekForward: seekForward(); return true;
    case eSeekBackward: seekBackward(); return true;
    default: return false;
    }
}

void MixRecorder::setMixPlay(bool play, bool noQuestion)
{
    // Playback cannot start during a take, so setMixRecord has to start it before it turns
    // recording on.
    if (m_store->getAutomate() == play || (play && m_store->getRecord()) || m_store->getRecordedTicks() == 0)
        return;
    if (play)
    {
        // The tests run left to right: the user is asked only when the caller allows questions and
        // tracks are missing.
        if (!noQuestion && !m_store->checkTracksAvailable(false) && !m_host->askQuestion("IDS_MSG_ERR_TRACKS_MISSING"))
            return;
        if (m_app)
            m_app->setPlayMode(2);
        m_store->setRecord(false);
        // A mix left at its end starts over from tick 0.
        if (m_store->isPositionStreamEnd())
            m_store->setPosition(0);
        m_store->setAutomate(true);
        return;
    }
    m_store->setAutomate(false);
    // While a take is still being recorded, the master start/stop control is left alone so that
    // the take goes on.
    if (!m_store->getRecord())
        if (Control* run = appControl(eMasterStartStop))
            run->setValue(0, 0);
}

void MixRecorder::setMixRecord(bool record, bool continueMix)
{
    if (m_store->getRecord() == record)
        return;
    if (record)
    {
        // Must come before the reset or the new take below, which change the mix that is to be
        // kept.
        backupMix();
        // Set after backupMix, which clears the flag when its save succeeds; the new take is not
        // in that backup.
        m_unsaved = true;
        if (!m_store->getAutomate())
        {
            if (m_app)
                m_app->setPlayMode(2);
            const uint32_t ticks = m_store->getRecordedTicks();
            // A mix of 256 ticks (about 0.74 s) or fewer is too short for the run-up and is reset
            // even with continueMix. With 1000 ticks, position 744 is requested.
            if (continueMix && ticks > c_uFullTickSpacing)
            {
                // The last 256 to 511 ticks play as a run-up; the take continues past the end.
                m_store->setPosition(ticks - c_uFullTickSpacing);
                setMixPlay(true, true);
            }
            else
                m_store->reset(true);
        }
        // Kept for the stop below, which returns to just before this point.
        m_recordStart = static_cast<int32_t>(m_store->getPosition());
        m_store->setRecord(true);
        return;
    }
    m_store->setRecord(false);
    // When the mix is still playing, only recording ends: playback goes on and the position is not
    // moved.
    if (m_store->getAutomate())
        return;
    const int32_t back = static_cast<int32_t>(c_uFullTickSpacing);
    // Signed arithmetic keeps an early start from wrapping: a take begun at 744 goes back to 488,
    // one begun at 200 goes to 0.
    m_store->setPosition(m_recordStart > back ? static_cast<uint32_t>(m_recordStart - back) : 0);
    m_recordStart = -1;
}

void MixRecorder::seekNextTrack()
{
    // The position must not jump during a take, so this seek and the three below are ignored while
    // recording; during playback they work.
    if (!m_store->getRecord())
        m_store->seekNextTrack();
}

void MixRecorder::seekPrevTrack()
{
    if (!m_store->getRecord())
        m_store->seekPrevTrack();
}

void MixRecorder::seekForward()
{
    if (!m_store->getRecord())
        m_store->seekForward(c_uForwardSteps);
}

void MixRecorder::seekBackward()
{
    if (!m_store->getRecord())
        m_store->seekBackward(c_uBackwardSteps);
}

void MixRecorder::resetMix()
{
    // Silently does nothing while the mix plays or records.
    if (!m_store->getAutomate() && !m_store->getRecord())
        m_store->reset(true);
}

bool MixRecorder::cutMixFromStart()
{
    if (m_store->getAutomate() || m_store->getRecord())
        return false;
    m_store->cut();
    return true;
}

bool MixRecorder::discardMix()
{
    if (!m_host->askQuestion("IDS_MIX_DISCARD"))
        return false;
    resetMix();
    return true;
}

bool MixRecorder::discardMixBefore()
{
    // The cut runs only after a yes; false means either a no or a mix that was playing or
    // recording.
    return m_host->askQuestion("IDS_MIX_DISCARD_BEFORE") && cutMixFromStart();
}

QV::GP::FileName MixRecorder::backupName(int index) const
{
    // A negative index gives the unnumbered newest backup, while 7 gives "mixBackup007.qrw".
    QV::GP::FileName name = m_app ? m_app->getCollectionDir() : QV::GP::FileName();
    char body[32];
    if (index < 0)
        std::snprintf(body, sizeof body, "%s%s", c_szBackupBody, c_szMixExt);
    else
        std::snprintf(body, sizeof body, "%s%03i%s", c_szBackupBody, index, c_szMixExt);
    name.setName(body);
    return name;
}

bool MixRecorder::backupMix()
{
    // An empty mix must not push a real backup out of the set.
    if (m_store->getRecordedTicks() == 0)
        return false;
    using QV::GP::FileManager;
    FileManager::deleteFile(backupName(c_iBackups - 1));
    // Runs from the oldest down, so that each target has been vacated before it is needed: 001
    // moves to 002, then 000 to 001. The other way round, a newer file would land on one not yet
    // moved.
    for (int n = c_iBackups - 2; n >= 0; --n)
    {
        const QV::GP::FileName from = backupName(n);
        if (!FileManager::existsFile(from))
            continue;
        const QV::GP::FileName to = backupName(n + 1);
        // Still there only if its own move or deletion did not work.
        if (FileManager::existsFile(to))
            FileManager::deleteFile(to);
        FileManager::renameFileTo(from, to);
    }
    const QV::GP::FileName current = backupName(-1);
    if (FileManager::existsFile(current))
        FileManager::renameFileTo(current, backupName(0));
    QV::GP::FileName target = current;
    setMixFileType(target);
    m_unsaved = false;
    if (m_store->save(target, m_compress))
        return true;
    // A failed backup always leaves the mix marked unsaved, whatever the flag was before.
    m_unsaved = true;
    m_host->showNotice("IDS_MSG_ERR_MIX_BACKUP", false);
    return false;
}

bool MixRecorder::restoreMix()
{
    using QV::GP::FileManager;
    const QV::GP::FileName current = backupName(-1);
    const bool loaded = m_store->load(current);
    if (!loaded)
        m_host->showNotice("IDS_MSG_ERR_MIX_LOAD", false);
    // The newest backup is dropped only when 000 can take its place, so the last one left is never
    // deleted. This happens even if loading failed, so the next restore tries an older file.
    if (FileManager::existsFile(backupName(0)))
    {
        FileManager::deleteFile(current);
        FileManager::renameFileTo(backupName(0), current);
    }
    // Runs upwards, opposite to backupMix: 000 has just been freed, so 001 moves there, then 002
    // to 001.
    for (int n = 1; n < c_iBackups - 1; ++n)
    {
        const QV::GP::FileName from = backupName(n);
        if (!FileManager::existsFile(from))
            continue;
        const QV::GP::FileName to = backupName(n - 1);
        if (FileManager::existsFile(to))
            FileManager::deleteFile(to);
        FileManager::renameFileTo(from, to);
    }
    return loaded;
}

bool MixRecorder::saveMix(const QV::GP::FileName& file)
{
    // A copy, because setting the type changes the name object and the caller's is const.
    QV::GP::FileName target = file;
    setMixFileType(target);
    if (!m_store->save(target, m_compress))
    {
        m_host->showNotice("IDS_MSG_ERR_MIX_SAVE", false);
        return false;
    }
    // Cleared only after a successful save; a failure leaves the flag as it was.
    m_unsaved = false;
    return true;
}

bool MixRecorder::doSaveMix()
{
    return false;
}

bool MixRecorder::loadMix(const QV::GP::FileName& file)
{
    if (m_store->load(file))
        return true;
    m_host->showNotice("IDS_MSG_ERR_MIX_LOAD", false);
    return false;
}

bool MixRecorder::doSaveAsMix()
{
    if (!m_app)
        return false;
    QV::GP::FileName file = m_app->getMixesDir();
    DisqoraFileTypes* types = m_app->getFileTypes();
    // The dialog starts in the mixes folder and puts the choice into file. False covers both a
    // cancelled dialog and a failed save.
    if (!m_app->doFileDialog(QV::UIA::FileDialog::eFA_SAVE, file, types ? &types->m_hGroupQRW : nullptr))
        return false;
    return saveMix(file);
}

bool MixRecorder::doLoadMix()
{
    if (!m_app)
        return false;
    QV::GP::FileName file = m_app->getMixesDir();
    DisqoraFileTypes* types = m_app->getFileTypes();
    if (!m_app->doFileDialog(QV::UIA::FileDialog::eFA_OPEN, file, types ? &types->m_hGroupPlaylists : nullptr))
        return false;
    return loadMix(file);
}

String MixRecorder::getStatus() const
{
    return String(m_store->getMixTitle().c_str());
}

float MixRecorder::getCurrentTime() const
{
    // Ticks become seconds at about 2.9 ms each: position 1000 reads as roughly 2.9 s.
    return ticksToSeconds(m_store->getPosition());
}

float MixRecorder::getPrevTime() const
{
    return ticksToSeconds(m_store->getPrevTrack());
}

float MixRecorder::getNextTime() const
{
    return ticksToSeconds(m_store->getNextTrack());
}

float MixRecorder::getTotalTime() const
{
    return ticksToSeconds(m_store->getRecordedTicks());
}

} // namespace recording

// The preview deck (loads, streams and its two controls) and deck duplication (the load of the
// source's track and the copy of its state once that load has ended).
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"

#include "app/api/IAppBase.h"
#include "collection/ContentEntryTrack.h"
#include "collection/Scheduler.h"
#include "foundation/Log.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace engine
{

using namespace writes;

namespace
{

SmartPtr<ContentEntryTrack> asTrackEntry(const SmartPtr<ContentEntry>& entry)
{
    if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
        return nullptr;
    return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
}

// The file lies inside the folder (links resolved), and is not itself a link.
bool isInsideFolder(const QV::GP::FileName& file, const QV::GP::FileName& folder)
{
    namespace fs = std::filesystem;
    const std::string filePath = file.getSystemPath(false);
    const std::string folderPath = folder.getSystemPath(false);
    if (filePath.empty() || folderPath.empty())
        return false;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(filePath, error)))
        return false;
    const fs::path base = fs::weakly_canonical(folderPath, error);
    if (error)
        return false;
    const fs::path target = fs::weakly_canonical(filePath, error);
    if (error)
        return false;
    const fs::path relative = target.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

} // namespace

bool DeckLogic::loadPreviewDeck(SmartPtr<ContentEntry> entry)
{
    unloadPreviewDeck();
    SmartPtr<ContentEntryTrack> track = asTrackEntry(entry);
    if (!track)
        return false;
    return prepareAndLoadTrackIntoDeck(c_iPreviewDeck, track);
}

bool DeckLogic::unloadPreviewDeck()
{
    return processUnloadDeck(c_iPreviewDeck, true);
}

SmartPtr<ContentEntry> DeckLogic::getPreviewEntry()
{
    return m_decks.getCurrentEntry(c_iPreviewDeck);
}

bool DeckLogic::streamPreviewURL(int /*deck*/, const char* url, const QV::GP::FileName& file,
                                 SmartPtr<ContentEntry> entry)
{
    unloadPreviewDeck();
    SmartPtr<ContentEntryTrack> track = asTrackEntry(entry);
    if (!track || !url)
        return false;
    // The stream writes the file as it plays: only into the folder previews are kept in.
    if (!isInsideFolder(file, m_previewFolder))
    {
        Log::warnf("Preview stream refused: %s lies outside the preview folder %s", file.getSystemPath(false).c_str(),
                   m_previewFolder.getSystemPath(false).c_str());
        return false;
    }
    track->setFileName(file);
    // Jobs on the file the stream replaces are dropped; a running one is aborted but not waited
    // for (a slow or huge file would hold the window). The stream writes a new file in its place,
    // so a job still reading keeps the old one whole, and the abort throws its result away.
    if (Scheduler* scheduler = m_app ? m_app->getScheduler() : nullptr)
        scheduler->removeJobs(file, false);
    return m_decks.streamDeck(c_iPreviewDeck, url, file, entry);
}

void DeckLogic::updateEnginePreListening(float /*ms*/)
{
    deck::AudioDeckBase* preview = deckAt(c_iPreviewDeck);
    if (!preview)
        return;
    Control* startStop = ctl(AppPreviewDeckStartStop);
    if (startStop->isDirty(0, Control::eDirtyEngine))
    {
        if (startStop->getValue(0) == 0)
        {
            preview->stop();
            edge(startStop, 0);
        }
        else if (preview->isLoaded())
        {
            // A start asked for during the load waits for its end.
            const int marker = preview->getCuePointOfType(3);
            if (marker != -1)
                preview->jumpCuePoint(marker, 0.0);
            preview->start();
            edge(startStop, 0);
        }
    }
    Control* seek = ctl(AppPreviewDeckSeek);
    if (edge(seek, 0))
    {
        preview->setTimePos(seek->getValue(0) * preview->getTimeTotal() / 4096.0f);
        return;
    }
    const float total = preview->getTimeTotal();
    int pos = 0;
    if (total > 0.0f)
        pos = std::clamp(static_cast<int>(preview->getTimePos() * 4096.0f / total), 0, 4096);
    notify(seek, 0, pos);
    // The display polls the position; this logic does not take its own write for a user move.
    seek->testAndClearDirty(0, Control::eDirtyEngine);
    seek->setDirty(0, Control::eDirtyGUI);
}

void DeckLogic::processAudioPreListening(float* left, float* right, unsigned frames)
{
    deck::AudioDeckBase* preview = deckAt(c_iPreviewDeck);
    const uint32_t blockSize = m_pipes.getBlockSize();
    if (!preview || blockSize == 0)
        return;
    const unsigned blocks = frames / blockSize;
    const float ms = static_cast<float>(blocks) * m_pipes.getBlockDuration();
    updateEnginePreListening(ms);
    preview->markUpdateStart(getOutputPosition(true));
    AudioWave waveLeft, waveRight;
    waveLeft.m_cPan = -128;
    waveRight.m_cPan = 127;
    waveLeft.m_uWeight = waveRight.m_uWeight = 0x8000;
    for (unsigned i = 0; i < blocks; ++i)
    {
        if (left)
            waveLeft.attach(left + i * blockSize, blockSize, m_pipes.getSampleRate());
        if (right)
            waveRight.attach(right + i * blockSize, blockSize, m_pipes.getSampleRate());
        if (left && right)
            preview->putAudio(&waveLeft, &waveRight);
        else if (left)
            preview->putAudio(&waveLeft, &waveLeft);
        else if (right)
            preview->putAudio(&waveRight, &waveRight);
    }
    waveLeft.detach();
    waveRight.detach();
    preview->markUpdateEnd(ms);
}

bool DeckLogic::duplicateDeck(int target, int source)
{
    if (target == source || target < 0 || target >= c_iDecks || source < 0 || source > c_iPreviewDeck)
        return false;
    SmartPtr<ContentEntry> sourceEntry = m_decks.getCurrentEntry(source);
    SmartPtr<ContentEntry> targetEntry = m_decks.getCurrentEntry(target);
    if (!sourceEntry)
        return true;
    // The load request (and with it the target's loading flag) goes first, so the audio thread
    // never sees the pending duplication before the load it waits for.
    if (sourceEntry.get() != targetEntry.get())
        loadDeck(static_cast<unsigned>(target), sourceEntry);
    m_duplicateSource[target].store(source, std::memory_order_release);
    return true;
}

void DeckLogic::updateDuplicateDeck()
{
    for (int i = 0; i < c_iDecks; ++i)
    {
        const int s = m_duplicateSource[i].load(std::memory_order_acquire);
        if (s == -1)
            continue;
        if (s == c_iPreviewDeck || getDeckLockedWarning(static_cast<unsigned>(i)) != 0)
        {
            m_duplicateSource[i].store(-1, std::memory_order_relaxed);
            continue;
        }
        if (isLoadingDeck(i))
            continue;
        deck::AudioDeckBase* target = deckAt(i);
        deck::AudioDeckBase* source = deckAt(s);
        target->setPlayPosition(source->getPlayPosition(false, 0, true));
        for (const unsigned id : {unsigned(DeckPlayPause), unsigned(DeckTempo), unsigned(DeckTimeStretchOn),
                                  unsigned(DeckKey)})
            notify(ctl(id), i, ctl(id)->getValue(s));
        Control* snap = ctl(AppLoopSnapBeat);
        if (snap->getValue(i) != 0)
        {
            snap->setValueSilent(i, 0);
            snap->setDirty(i, Control::eDirtyAll);
        }
        target->setActiveCueLoop(source->getActiveCueLoop());
        target->setActiveCuePoint(source->getActiveCuePoint());
        Control* beatLoop = ctl(DeckCueSetBeatLoop);
        if (beatLoop->getValue(i) != 0)
        {
            beatLoop->setValueSilent(i, 0);
            beatLoop->setDirty(i, Control::eDirtyAll);
        }
        beatLoop->testAndClearDirty(i, Control::eDirtyEngine);
        notify(ctl(DeckCueLoop), i, ctl(DeckCueLoop)->getValue(s));
        m_duplicateSource[i].store(-1, std::memory_order_relaxed);
    }
}

} // namespace engine

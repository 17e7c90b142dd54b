// The recorder thread: every 50 ms the broadcast metadata, then the broadcaster's and the WAV
// recorder's storing steps; and the names of recording files.
#include "app/DisqoraApp.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/Log.h"
#include "gp/src/FileTypeManager.h"
#include "recording/AudioRecorder.h"
#include "recording/BroadcastStorageAudioRecorder.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The pause between two passes, not a fixed period: the time the work takes is added to it.
constexpr int kRecorderCycleMS = 50;
// With an external mixer a deck counts as the one on air only after it has played this long.
constexpr float kExternalMixerOnAirSeconds = 5.0f;

// The prefix comes from the settings file: no character of it may lead the name out of the
// recordings folder or into another one.
std::string fileNameSafe(std::string text)
{
    // A slash, the platform separator and control characters each become an underscore: "a/b"
    // gives "a_b". The cast to unsigned char matters for UTF-8 text, whose bytes from 0x80 up
    // would be negative as signed chars and would count as control characters.
    for (char& c : text)
        if (c == '/' || c == QV::GP::FileName::cDIR_SEPERATOR || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    // Nor may it make the file hidden.
    for (char& c : text)
    {
        // Only the leading dots are replaced: "..mix.1" becomes "__mix.1".
        if (c != '.')
            break;
        c = '_';
    }
    return text;
}

} // namespace

// The stop flag is tested before the pause, so a stop requested during the pause still lets one
// last update run.
void DisqoraApp::RecorderThread::run()
{
    while (!m_bStop.load())
    {
        QV::GP::HThread::sleepCurrentThread(kRecorderCycleMS);
        m_pApp->updateRecorders();
    }
}

// On failure the thread object is dropped again, so stopRecorderThread finds nothing to wait for.
bool DisqoraApp::startRecorderThread()
{
    m_pRecorderThread = std::make_unique<RecorderThread>(this);
    if (m_pRecorderThread->create(QV::GP::ThreadDefinitions::Priority(QV::GP::ThreadDefinitions::ePriorityNormal)))
        return true;
    Log::log(Log::eError, String("The recorder thread could not be started: recording and broadcasting store nothing."));
    m_pRecorderThread.reset();
    return false;
}

// The order matters: run reads the stop flag from this object, so the object may be destroyed only
// after the thread has ended. A call without a running thread does nothing.
void DisqoraApp::stopRecorderThread()
{
    if (!m_pRecorderThread)
        return;
    m_pRecorderThread->m_bStop = true;
    m_pRecorderThread->getHThread().waitTermination();
    m_pRecorderThread->getHThread().close();
    m_pRecorderThread.reset();
}

void DisqoraApp::updateRecorders()
{
    updateBroadcastTrackSettings();
    processRecorderStoring();
}

// Looks at decks 0 and 1 to decide which track is on air, and sends artist or title only when it
// differs from the one sent last.
void DisqoraApp::updateBroadcastTrackSettings()
{
    if (!isBroadcasting())
        return;
    // Starting from the last sent texts means that a case which assigns nothing also sends
    // nothing. That holds while both decks play, as in a transition, so the earlier track stays
    // announced.
    std::string artist = m_strLastBroadcastArtist;
    std::string title = m_strLastBroadcastTitle;
    const bool playingA = isBroadcastDeckPlaying(0);
    const bool playingB = isBroadcastDeckPlaying(1);
    if (!playingA && !playingB)
    {
        artist = "Unknown Artist.";
        title = "Unknown Track.";
    }
    else if (playingA != playingB)
    {
        const unsigned deck = playingA ? 0 : 1;
        // With an external mixer, a deck that has played for 3 seconds leaves the old texts in
        // place; from 5 seconds on its track is announced.
        if (!isExternalMixer() || getDeckPlayTime(deck) >= kExternalMixerOnAirSeconds)
        {
            SmartPtr<ContentEntry> entry = getDeckEntry(deck);
            // The type test guards the cast below. A deck with no entry, or with one that is not a
            // track, announces empty texts.
            if (entry && entry->getEntryType() == eContentEntryTypeTrack)
            {
                auto* track = static_cast<ContentEntryTrack*>(entry.get());
                artist = static_cast<const char*>(track->getArtist());
                title = static_cast<const char*>(track->getTitle());
            }
            else
            {
                artist.clear();
                title.clear();
            }
        }
    }
    if (artist != m_strLastBroadcastArtist)
    {
        sendBroadcastMetadata(true, artist);
        m_strLastBroadcastArtist = artist;
        Log::logf(Log::eTrace, String("MetaData - Artist changed to %s."), artist.c_str());
    }
    if (title != m_strLastBroadcastTitle)
    {
        sendBroadcastMetadata(false, title);
        m_strLastBroadcastTitle = title;
        Log::logf(Log::eTrace, String("MetaData - Title changed to %s"), title.c_str());
    }
}

// File number 0 starts a recording and fixes its base name from the prefix and the clock. Later
// numbers are further parts of it and append the recorded time to that same base, so the parts
// share one beginning even if the prefix setting changes in between.
void DisqoraApp::onNewRecordingFileName(QV::GP::FileName& name, unsigned fileNumber)
{
    std::string body;
    if (fileNumber == 0)
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        recordingClock(year, month, day, hour, minute, second);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04i-%02i-%02i_%ih%02im%02i", year, month, day, hour, minute, second);
        m_strRecordingBaseName = fileNameSafe(getRecordingPrefix()) + stamp;
        body = m_strRecordingBaseName;
    }
    else
    {
        const float recorded = getRecordedSeconds();
        // Negative times count as zero and fractions are cut off. For 3725 seconds the suffix is
        // "_01h02m05".
        const long seconds = long(std::max(0.0f, recorded));
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "_%02lih%02lim%02li", seconds / 3600, (seconds / 60) % 60, seconds % 60);
        body = m_strRecordingBaseName + suffix;
    }
    name.setPath(getRecordingsDir().getPath());
    name.setNameBody(body);
    name.setNameExt("wav", false);
    name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
}

bool DisqoraApp::isBroadcasting()
{
    return m_pBroadcaster && m_pBroadcaster->isActive();
}

void DisqoraApp::sendBroadcastMetadata(bool artist, const std::string& text)
{
    if (!m_pBroadcaster)
        return;
    if (artist)
        m_pBroadcaster->setCurrTrackArtist(text);
    else
        m_pBroadcaster->setCurrTrackTitle(text);
}

void DisqoraApp::recordingClock(int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    getDate(year, month, day);
    getTime(hour, minute, second);
}

float DisqoraApp::getRecordedSeconds()
{
    return m_audioRecorder.getRecordedSeconds(false);
}

// The engine is asked only while it is up. Before that both decks count as stopped, so a running
// broadcast gets the texts for an unknown track.
bool DisqoraApp::isBroadcastDeckPlaying(unsigned deck)
{
    return m_bEngineInit && engine::DisqoraEngine::isDeckPlaying(int(deck));
}

bool DisqoraApp::isExternalMixer()
{
    return m_bEngineInit && m_decks.getExternalMixer();
}

// Null while the engine is not up, which the caller treats like an empty deck.
SmartPtr<ContentEntry> DisqoraApp::getDeckEntry(unsigned deck)
{
    return m_bEngineInit ? m_decks.getCurrentEntry(int(deck)) : nullptr;
}

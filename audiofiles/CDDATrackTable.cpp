// The track table of the inserted audio CD: scanning, track lengths and eject.
#include "audiofiles/CDDAAudioStreamCdio.h"

#include "foundation/Log.h"
#include "platform/cd/AudioDisc.h"

#include <mutex>

CDDAAudioStreamCdio::TrackEntry CDDAAudioStreamCdio::s_TrackEntries[kMaxTracks];
int32_t CDDAAudioStreamCdio::s_iTracks = 0;
std::mutex CDDAAudioStreamCdio::s_deviceMutex;
std::string CDDAAudioStreamCdio::s_strDevice;

int CDDAAudioStreamCdio::scanCD()
{
    s_iTracks = scanAudioCDVolume(0, s_TrackEntries);
    return s_iTracks;
}

bool CDDAAudioStreamCdio::getTrackInfo(int trackIndex, int* seconds)
{
    if (trackIndex < 0 || trackIndex >= s_iTracks)
        return false;
    const TrackEntry& entry = s_TrackEntries[trackIndex];
    // 1/44100 as a single-precision value, so lengths match those stored in the collection.
    *seconds =
        static_cast<int>(static_cast<float>(entry.endBlock - entry.startBlock) * 588.0f * 2.2675737e-5f);
    return true;
}

void CDDAAudioStreamCdio::removeCD()
{
    s_iTracks = 0;
}

int CDDAAudioStreamCdio::scanAudioCDVolume(int volumeIndex, TrackEntry* table)
{
    const std::vector<std::string> discs = plat::cd::audioDiscs();
    if (volumeIndex < 0 || volumeIndex >= static_cast<int>(discs.size()))
        return 0;
    const std::string& device = discs[static_cast<size_t>(volumeIndex)];
    const int tracks = readTOCData(device, table);
    if (tracks > 0 && table == s_TrackEntries)
    {
        std::lock_guard lock(s_deviceMutex);
        s_strDevice = device;
    }
    return tracks;
}

int CDDAAudioStreamCdio::readTOCData(const std::string& device, TrackEntry* table)
{
    std::vector<plat::cd::TocSession> sessions;
    std::string detail;
    if (!plat::cd::readToc(device, sessions, detail))
    {
        Log::warnf("audio CD: %s", detail.c_str());
        return 0;
    }
    return fillTrackTable(sessions, table);
}

int CDDAAudioStreamCdio::fillTrackTable(const std::vector<plat::cd::TocSession>& sessions, TrackEntry* table)
{
    int count = 0;
    for (const plat::cd::TocSession& session : sessions)
    {
        const size_t n = session.tracks.size();
        for (size_t i = 0; i < n && count < kMaxTracks; ++i)
        {
            const plat::cd::TocTrack& track = session.tracks[i];
            if (track.data)
                continue;
            // An audio track ends where the next track of its session starts, audio or data, and the
            // session's last one at the session's lead-out: never inside a data track or a gap.
            const int32_t next = i + 1 < n ? session.tracks[i + 1].startBlock : session.leadoutBlock;
            table[count].startBlock = track.startBlock;
            table[count].endBlock = next - 1;
            ++count;
        }
    }
    return count;
}

bool CDDAAudioStreamCdio::ejectCD()
{
    if (activeStreams() > 0)
        return false;
    const std::vector<std::string> discs = plat::cd::audioDiscs();
    if (discs.empty())
        return false;
    std::string detail;
    if (!plat::cd::eject(discs.front(), detail))
    {
        Log::warnf("audio CD: %s", detail.c_str());
        return false;
    }
    return true;
}

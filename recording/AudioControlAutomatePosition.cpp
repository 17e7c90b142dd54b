// Positioning in a recorded mix, the front cut, and the mix information derived from the tick
// stream: a marker where each played track segment starts and a history row per segment. Main
// thread; the lock is taken per tick, so a playing audio thread interleaves with a long seek.
#include "recording/AudioControlAutomate.h"

#include "recording/MixTicks.h"

#include <algorithm>

namespace recording
{

namespace
{

// Rounds a tick down to a full tick, which works only while the spacing is a power of two. With a
// spacing of 8 it would clear the low three bits and turn 21 into 16.
constexpr uint32_t c_uFloorMask = ~(c_uFullTickSpacing - 1);
// Stored crossfader values up to this open the left side, above c_iRightOpen the right side.
constexpr int32_t c_iLeftOpen = 191;
// The ranges overlap: from 65 to 191 both sides are open, 64 opens the left alone and 192 the
// right alone.
constexpr int32_t c_iRightOpen = 64;
// A segment opens above this stored volume and goes on while the volume stays above the second.
constexpr int32_t c_iOpenVolume = 16;
// The gap between the two limits keeps a fader hovering near one of them from splitting a segment:
// a volume of 10 continues one but does not start one.
constexpr int32_t c_iKeepVolume = 4;

} // namespace

// The stream can only be read forwards, so a target behind the position means starting again at 0
// and reading up to it. The ticks passed are read without being applied to the controls. A tick
// that cannot be read ends the seek early.
void AudioControlAutomate::setPosition(uint32_t tick)
{
    uint32_t t = tick & c_uFloorMask;
    const uint32_t ticks = getRecordedTicks();
    if (ticks <= 2)
    {
        m_lock.enter();
        m_readOffset = 0;
        setPositionValue(0);
        m_lock.leave();
        return;
    }
    // The clamp follows the rounding, so this target need not be a full tick: with 1001 ticks,
    // 5000 becomes 999.
    if (t >= ticks)
        t = ticks - 2;
    if (t < getPosition())
    {
        // The byte offset and the tick position describe the same place in the stream and must
        // change within one hold of the lock.
        m_lock.enter();
        m_readOffset = 0;
        setPositionValue(0);
        m_lock.leave();
    }
    while (getPosition() < t && getAutomatedValues(true, false, nullptr, nullptr, nullptr))
    {
    }
}

void AudioControlAutomate::seekForward(uint32_t n)
{
    // The 64-bit sum keeps a large n from wrapping round to an early tick.
    const uint64_t target = getPosition() + uint64_t(n) * c_uFullTickSpacing;
    setPosition(static_cast<uint32_t>(std::min<uint64_t>(target, getRecordedTicks())));
}

void AudioControlAutomate::seekBackward(uint32_t n)
{
    const uint64_t step = uint64_t(n) * c_uFullTickSpacing;
    const uint32_t position = getPosition();
    // Compared before subtracting, as the unsigned difference would wrap; a step beyond the start
    // ends at 0.
    setPosition(position > step ? static_cast<uint32_t>(position - step) : 0);
}

void AudioControlAutomate::seekToTrack(int track)
{
    // Track numbers start at 1 here. Anything lower goes to the start of the mix, and a number
    // past the last marker does nothing.
    if (track >= 1 && static_cast<size_t>(track) > m_markers.size())
        return;
    // Raised before the position moves and only during replay, so the audio side can learn through
    // isRepositionPending that the next values come from elsewhere in the mix.
    if (getAutomate())
        m_seekPending.store(true, std::memory_order_release);
    setPosition(track < 1 ? 0 : m_markers[track - 1]);
}

void AudioControlAutomate::seekPrevTrack()
{
    if (getAutomate())
        m_seekPending.store(true, std::memory_order_release);
    setPosition(getPrevTrack());
}

void AudioControlAutomate::seekNextTrack()
{
    if (getAutomate())
        m_seekPending.store(true, std::memory_order_release);
    setPosition(getNextTrack());
}

// Strictly before the position: with markers 0, 640 and 1280, position 700 goes back to 640, but
// 640 itself goes to 0.
uint32_t AudioControlAutomate::getPrevTrack() const
{
    const uint32_t position = getPosition();
    for (auto it = m_markers.rbegin(); it != m_markers.rend(); ++it)
        if (*it < position)
            return *it;
    return 0;
}

uint32_t AudioControlAutomate::getNextTrack() const
{
    const uint32_t position = getPosition();
    for (uint32_t marker : m_markers)
        if (marker > position)
            return marker;
    // Behind the last marker the target is the end of the mix, which setPosition then limits to a
    // tick inside it.
    return getRecordedTicks();
}

// Returns an index from 0, or -1 before the first marker, while seekToTrack counts from 1. With
// markers 0, 640 and 1280, position 700 gives 1, and seekToTrack(2) goes to that track's start.
int AudioControlAutomate::getCurrentTrack() const
{
    const uint32_t position = getPosition();
    if (m_markers.empty() || position < m_markers.front())
        return -1;
    for (size_t i = 1; i < m_markers.size(); ++i)
        if (m_markers[i] > position)
            return static_cast<int>(i - 1);
    return static_cast<int>(m_markers.size() - 1);
}

bool AudioControlAutomate::isPositionStreamEnd() const
{
    // True once less than one full-tick spacing is left, and so for an empty mix too.
    return uint64_t(getPosition()) + c_uFullTickSpacing > getRecordedTicks();
}

void AudioControlAutomate::cut()
{
    if (getRecordedTicks() <= 2 || getAutomate() || getRecord())
        return;
    // Besides rounding, this leaves m_readOffset at the first byte of the tick that will become
    // tick 0.
    setPosition(getPosition() & c_uFloorMask);
    // m_stream.m_data changes only on this thread: the kept bytes are copied aside.
    const uint32_t from = m_readOffset;
    std::vector<uint8_t> kept(m_stream.m_data.begin() + std::min<size_t>(from, m_stream.m_data.size()),
                              m_stream.m_data.end());
    // The replay stream and the record buffer both get the kept bytes, so that m_writeOffset fits
    // both.
    std::vector<uint8_t> record = kept;
    std::vector<uint8_t> spare; // freed outside the lock
    {
        std::lock_guard grower(m_growerMutex);
        m_lock.enter();
        // Must come before the position is zeroed, as it subtracts it: cutting at 256 of 1000
        // ticks leaves 744.
        setRecordedTicksValue(getRecordedTicks() - getPosition());
        m_stream.m_data.swap(kept);
        m_recordBuffer.swap(record);
        // Dropped in the same hold, so that takeSpareLocked cannot later swap in a buffer made
        // before the cut.
        dropSpare(spare);
        m_writeOffset.store(static_cast<uint32_t>(m_stream.m_data.size()), std::memory_order_release);
        m_readOffset = 0;
        setPositionValue(0);
        m_lock.leave();
    }
    m_modified = true;
    buildMixInfo();
}

// Replays the whole mix into its own PositionInfo, without touching the controls or the store's
// summary, and turns each deck's audible stretches into segments. Returns false when a track of
// some segment is not readable. The earlier position is sought again at the end, rounded as
// setPosition does.
bool AudioControlAutomate::buildMixInfo()
{
    syncTrackList();
    m_markers.clear();
    if (m_history)
        m_history->clear();
    const uint32_t remembered = getPosition();
    m_lock.enter();
    m_readOffset = 0;
    setPositionValue(0);
    m_lock.leave();

    PositionInfo info;
    bool open[c_iDecks] = {};
    int32_t number[c_iDecks] = {-1, -1, -1, -1};
    uint32_t start[c_iDecks] = {};
    uint32_t end[c_iDecks] = {};
    bool available = true;
    while (getPosition() < getRecordedTicks())
    {
        if (!getAutomatedValues(true, false, nullptr, nullptr, &info))
        {
            // Whatever follows the last readable tick is not part of the mix.
            m_lock.enter();
            setRecordedTicksValue(getPosition());
            m_stream.m_data.resize(m_readOffset);
            m_lock.leave();
            break;
        }
        const uint32_t ms = ticksToMs(getPosition());
        const bool leftOpen = info.m_crossfader <= c_iLeftOpen;
        const bool rightOpen = info.m_crossfader > c_iRightOpen;
        for (int d = 0; d < c_iDecks; ++d)
        {
            const int32_t assign = info.m_assign[d];
            // Assign 0 is heard whatever the crossfader does; -1 needs the left side open and 1
            // the right.
            const bool audible = (assign == 0 || (assign == -1 && leftOpen) || (assign == 1 && rightOpen))
                                 && (info.m_playing[d] || info.m_moving[d]);
            // A new track closes the old segment before the opening test below, so it can start
            // its own segment in the same tick.
            if (info.m_track[d] != number[d])
            {
                // The call stands before && so that every segment is still added after one track
                // was found unreadable.
                if (open[d])
                    available = addMixInfoTrack(d, number[d] - 1, start[d], end[d] - start[d]) && available;
                open[d] = false;
                number[d] = info.m_track[d];
            }
            if (!open[d])
            {
                if (audible && info.m_volume[d] > c_iOpenVolume)
                {
                    open[d] = true;
                    start[d] = end[d] = ms;
                }
            }
            else if (audible && info.m_volume[d] > c_iKeepVolume)
                end[d] = ms;
        }
    }
    // Segments still running when the mix ends have had no track change to close them.
    for (int d = 0; d < c_iDecks; ++d)
        if (open[d] && number[d] >= 0)
            available = addMixInfoTrack(d, number[d] - 1, start[d], end[d] - start[d]) && available;
    setPosition(remembered);
    return available;
}

// The marker is set even when the index names no track, so there can be more markers than history
// rows. A missing track counts as available.
bool AudioControlAutomate::addMixInfoTrack(int deck, int index, uint32_t startMs, uint32_t durationMs)
{
    // In time order, whatever order the segments closed in: track stepping and the per-track
    // export count on it.
    const uint32_t marker = msToTicks(startMs) & c_uFloorMask;
    m_markers.insert(std::upper_bound(m_markers.begin(), m_markers.end(), marker), marker);
    if (index < 0 || static_cast<uint32_t>(index) >= m_stream.m_trackCount)
        return true;
    SmartPtr<ContentEntry> entry = m_stream.m_tracks[index];
    if (!entry)
        return true;
    const bool readable = entry->isReadable(true);
    if (m_history)
    {
        const int row = m_history->add(entry, -1, false, false, true);
        if (row >= 0)
            m_history->setExtendedData(row, startMs / 1000.0f, 0, durationMs / 1000.0f, deck);
    }
    return readable;
}

// Without checkAgain, or without a history list, this returns the last known answer and looks at
// no files.
bool AudioControlAutomate::checkTracksAvailable(bool checkAgain)
{
    if (checkAgain && m_history)
        m_tracksAvailable = m_history->checkTrackEntries();
    return m_tracksAvailable;
}

} // namespace recording

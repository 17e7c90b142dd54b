/*
 * Records mixer control values tick by tick into a byte stream and plays them back into the
 * controls. getAutomatedValues reads the tick at m_readOffset and recordAutomatedValues writes at
 * m_writeOffset; when both run, the take replaces the ticks the replay has passed. A take goes to
 * m_recordBuffer, which a grower thread enlarges by offering a bigger spare, and setRecord(false)
 * joins it into m_stream.m_data. m_lock guards the stream and its offsets against the audio
 * thread; m_growerMutex keeps the grower out while setRecord changes buffers, and is taken before
 * m_lock.
 */
#include "recording/AudioControlAutomate.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollectionManager.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "foundation/Log.h"
#include "foundation/RealTimeScope.h"
#include "recording/MixTicks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace recording
{

namespace
{

// The record buffer keeps at least this much room ahead of the take (about 3 s of the largest
// ticks, many minutes of an ordinary mix), so a grower thread held up by a busy machine still
// comes in time; it looks every few milliseconds.
constexpr uint32_t c_uRecordReserveBytes = 1024 * 1024;
constexpr auto c_growerPeriod = std::chrono::milliseconds(5);

// Speeds of recorded decks are stored offset by 0x8000; within 16 of standstill a deck counts
// as still.
bool isMoving(uint32_t stored)
{
    // The limits themselves count as still: 0x8010 gives false, 0x8011 true.
    return stored < 0x7FF0 || stored > 0x8010;
}

} // namespace

void AudioControlAutomate::PositionInfo::reset()
{
    m_crossfader = -1;
    for (int d = 0; d < c_iDecks; ++d)
    {
        // Same scale as an eDeckAssign record less 1, where stored 0 gives -1 and stored 2 gives
        // 1.
        m_assign[d] = (d & 1) ? 1 : -1;
        m_track[d] = -1;
        m_volume[d] = -1;
        m_playing[d] = 0;
        m_moving[d] = 0;
    }
}

AudioControlAutomate::AudioControlAutomate()
{
    m_lock.init();
    // Sized once for the maximum, so that the audio thread can add a track by index without
    // allocating; m_trackCount says how many slots are in use.
    m_stream.m_tracks.resize(c_uMaxTracks);
    m_markers.reserve(256);
}

AudioControlAutomate::~AudioControlAutomate()
{
    // Must come before the lock goes: it stops the grower thread and resets the stream under
    // m_lock.
    deinit();
    m_lock.deInit();
}

bool AudioControlAutomate::init(IAppBase* app, bool withControls)
{
    m_app = app;
    // Without controls the position and length are still kept; setPositionValue and
    // setRecordedTicksValue then just skip the display.
    m_controls = app && withControls ? app->getControlManager() : nullptr;
    m_collectionManager = app ? app->getContentCollectionManager() : nullptr;
    SmartPtr<ContentCollection> none;
    // A list, not a set: a track loaded again takes a new number, so item i is always number i + 1.
    if (!m_trackList)
        m_trackList = ContentList::create(app, eContentListTypeList, m_collectionManager, none);
    if (!m_history)
    {
        SmartPtr<ContentList> history = ContentList::create(app, eContentListTypeProtocol, m_collectionManager, none);
        // A list of another type makes the cast null, and init then returns false.
        m_history = SmartPtr<ContentListHistory>(dynamic_cast<ContentListHistory*>(history.get()));
    }
    if (m_trackList)
        m_trackList->setLegacyIDs(true);
    if (!m_grower.joinable())
    {
        m_growerStop = false;
        m_grower = std::thread([this] { growLoop(); });
    }
    m_bound = true;
    return m_trackList && m_history;
}

void AudioControlAutomate::deinit()
{
    if (m_grower.joinable())
    {
        {
            // Setting the flag under the mutex means the grower cannot miss it between testing the
            // flag and starting to wait.
            std::lock_guard lock(m_growerMutex);
            m_growerStop = true;
        }
        m_growerWake.notify_all();
        m_grower.join();
    }
    // A second call, such as the destructor's after an explicit deinit, ends here.
    if (!m_bound)
        return;
    reset(true);
    m_trackList = nullptr;
    m_history = nullptr;
    m_collectionManager = nullptr;
    m_controls = nullptr;
    m_bound = false;
}

bool AudioControlAutomate::addControl(Control* control, unsigned char channel, bool rewritable, bool notByValue)
{
    if (!control || control->getID() >= 0x8000 || channel > 15)
        return false;
    auto entry = std::make_unique<Entry>();
    entry->m_control = control;
    entry->m_id = static_cast<uint16_t>(control->getID());
    entry->m_channel = channel;
    entry->m_rewritable = rewritable;
    entry->m_notByValue = notByValue;
    if (entry->m_id == eTrackNumber)
        m_trackNumberControl = control;
    // m_entries changes here without m_lock, so controls must be added before the audio thread
    // starts to read or record.
    m_entries.push_back(std::move(entry));
    // Upper bound for one tick: the largest record for each entry, plus 2 for the end word.
    // writeTickLocked tests for this room once and then writes without further checks.
    m_maxTickBytes = m_entries.size() * c_uMaxRecordBytes + 2;
    return true;
}

bool AudioControlAutomate::addControl(Control* control, bool rewritable, bool notByValue)
{
    if (!control)
        return false;
    bool ok = true;
    // The call stands before ok in the expression, so a refused channel does not keep the later
    // ones from being added.
    for (unsigned ch = 0; ch < control->getChannels(); ++ch)
        ok = addControl(control, static_cast<unsigned char>(ch), rewritable, notByValue) && ok;
    return ok;
}

AudioControlAutomate::Entry* AudioControlAutomate::findEntry(unsigned id, unsigned channel)
{
    for (const auto& e : m_entries)
        if (e->m_id == id && e->m_channel == channel)
            return e.get();
    return nullptr;
}

void AudioControlAutomate::setPositionValue(uint32_t tick)
{
    m_position.store(tick, std::memory_order_release);
    if (m_controls)
        if (Control* c = m_controls->getControlByID(ePosition))
            c->setValue(0, static_cast<int>(ticksToSeconds(tick)));
}

void AudioControlAutomate::setRecordedTicksValue(uint32_t ticks)
{
    m_recordedTicks.store(ticks, std::memory_order_release);
    if (m_controls)
        if (Control* c = m_controls->getControlByID(eLength))
            c->setValue(0, static_cast<int>(ticksToSeconds(ticks)));
}

float AudioControlAutomate::getRecordedTime() const
{
    return ticksToSeconds(getRecordedTicks());
}

float AudioControlAutomate::getTimeFromTick(uint32_t tick)
{
    return ticksToSeconds(tick);
}

uint32_t AudioControlAutomate::getTickFromTime(float seconds)
{
    return secondsToTicks(seconds);
}

std::string AudioControlAutomate::getMixTitle() const
{
    return m_title.empty() ? std::string("untitled") : m_title;
}

// ---- audio thread -------------------------------------------------------------------------

void AudioControlAutomate::setAutomate(bool on)
{
    if (on)
    {
        // Recording ends while m_automate still shows the earlier state, because setRecord uses it
        // to decide whether the old ticks after the take are kept.
        setRewrite(false);
        setRecord(false);
        // Only a real start resets the block count and sets m_seekPending; a repeated call leaves
        // both alone.
        if (!m_automate.load(std::memory_order_acquire))
        {
            m_blockCounter.store(0, std::memory_order_relaxed);
            m_seekPending.store(true, std::memory_order_release);
        }
        m_automate.store(true, std::memory_order_release);
        return;
    }
    if (m_record.load(std::memory_order_acquire))
    {
        // A take recorded during playback ends where the playback stopped. The engine calls
        // this on the audio thread when the data runs out: a busy lock is tried again there.
        const bool audio = QV::RealTimeScope::isInside();
        // Outside the audio thread the comma expression waits for the lock and then yields true;
        // on the audio thread the lock is only tried.
        if (audio ? m_lock.tryEnter() : (m_lock.enter(), true))
        {
            setRecordedTicksValue(m_position.load(std::memory_order_relaxed));
            m_lock.leave();
        }
    }
    m_blockCounter.store(0, std::memory_order_relaxed);
    m_automate.store(false, std::memory_order_release);
}

bool AudioControlAutomate::getAutomatedValues(bool advance, bool apply, unsigned* posA, unsigned* posB,
                                              PositionInfo* info)
{
    if (QV::RealTimeScope::isInside())
    {
        if (!m_lock.tryEnter())
            return getAutomate(); // busy this block: nothing read, nothing stopped
    }
    else
        m_lock.enter();
    const bool result = readTickLocked(advance, apply, posA, posB, info);
    m_lock.leave();
    return result;
}

bool AudioControlAutomate::readTickLocked(bool advance, bool apply, unsigned* posA, unsigned* posB,
                                          PositionInfo* info)
{
    const bool playing = m_automate.load(std::memory_order_relaxed) && apply;
    // A caller's info receives the values in place of the running summary in m_info.
    PositionInfo& summary = info ? *info : m_info;
    // A control touched during playback is taken from the replay, but only from the third playing
    // block on: the count reads 1, 2, then 3. Reads that do not play never reach fetch_add.
    if (playing && m_blockCounter.fetch_add(1, std::memory_order_relaxed) + 1 >= 3)
    {
        for (const auto& e : m_entries)
            if (e->m_rewritable && e->m_control->isDirty(e->m_channel, Control::eDirtyEngine))
            {
                // Stored values for this entry are skipped from now on, until setRewrite or
                // setControlRewrite clears the mark.
                e->m_rewritten.store(true, std::memory_order_relaxed);
                m_anyRewritten.store(true, std::memory_order_relaxed);
            }
    }
    const uint32_t position = m_position.load(std::memory_order_relaxed);
    const std::vector<uint8_t>& data = m_stream.m_data;
    // False tells the caller that the ticks or the bytes have run out; m_automate is left as it
    // is.
    if (position >= m_recordedTicks.load(std::memory_order_relaxed) || m_readOffset >= data.size())
        return false;

    size_t offset = m_readOffset;
    MixTickEnd end;
    const bool whole = readMixTick(data.data(), data.size(), offset, end, [&](uint16_t id, uint8_t ch, uint32_t stored) {
        if (id == eOldSkipA || id == eOldSkipB || ch > 3)
            return;
        switch (id)
        {
        case eCrossfader: summary.m_crossfader = static_cast<int32_t>(stored); break;
        case eDeckPlay: summary.m_playing[ch] = stored != 0; break;
        case eDeckVolume: summary.m_volume[ch] = static_cast<int32_t>(stored); break;
        case eDeckAssign: summary.m_assign[ch] = static_cast<int32_t>(stored) - 1; break;
        case eTrackByLegacyId: summary.m_track[ch] = legacyTrackNumber(stored); break;
        case eOldSpeed: summary.m_moving[ch] = isMoving(stored + 0x8000u); break;
        case eSpeed: summary.m_moving[ch] = isMoving(stored); break;
        case eTrackNumber: summary.m_track[ch] = static_cast<int32_t>(std::min<uint32_t>(stored, INT_MAX)); break;
        default: break;
        }
        // Up to here the record only feeds the summary, which is all that a read with apply off
        // does.
        if (!playing)
            return;
        Entry* e = findEntry(id, ch);
        if (!e || e->m_rewritten.load(std::memory_order_relaxed))
            return;
        // Values are stored as the distance from the control's minimum: with a minimum of -100,
        // stored 70 means -30. In 64 bits a very large stored value cannot wrap into the valid
        // range, so the next test drops it.
        const int64_t value = static_cast<int64_t>(stored) + e->m_control->getMinimum();
        if (value >= e->m_control->getMinimum() && value <= e->m_control->getMaximum()
            && value != e->m_control->getValue(ch))
            e->m_control->setValue(ch, static_cast<int>(value));
    });
    if (!whole)
        return false; // a tick cut short by damage ends the data
    if (playing)
    {
        // The tick's end moves the first two decks: kind 1 sets the position, 2 adds, 3 subtracts.
        // From 1000, kind 3 with value 40 gives 960; other kinds leave it.
        for (int d = 0; d < 2; ++d)
        {
            if (end.kind[d] == 1)
                m_deckPos[d] = end.value[d];
            else if (end.kind[d] == 2)
                m_deckPos[d] += end.value[d];
            else if (end.kind[d] == 3)
                m_deckPos[d] -= end.value[d];
        }
        if (posA)
            *posA = static_cast<unsigned>(m_deckPos[0]);
        if (posB)
            *posB = static_cast<unsigned>(m_deckPos[1]);
        for (int d = 0; d < c_iDecks; ++d)
        {
            const int32_t number = summary.m_track[d];
            if (number == m_lastTrack[d])
                continue;
            m_lastTrack[d] = number;
            // Numbers count from 1, so number 3 is m_tracks[2]. A number outside the known tracks
            // is remembered but leaves the deck's entry as it was.
            if (number >= 1 && static_cast<uint32_t>(number) <= m_stream.m_trackCount)
                m_deckEntries[d] = m_stream.m_tracks[number - 1];
        }
    }
    // Without advance the same tick is read again next time, as the offset and the position move
    // only here, together.
    if (advance)
    {
        m_readOffset = static_cast<uint32_t>(offset);
        setPositionValue(position + 1);
        // Each tick the replay passes during a take is owed to the take.
        if (playing && m_record.load(std::memory_order_relaxed))
            ++m_takeReads;
    }
    return true;
}

// Expects the block's read to have come first. It gives newly loaded tracks their numbers, then
// writes either the ticks owed to the take or one new tick at the current position.
void AudioControlAutomate::recordAutomatedValues()
{
    if (!m_record.load(std::memory_order_acquire))
        return;
    if (QV::RealTimeScope::isInside())
    {
        if (!m_lock.tryEnter())
        {
            m_droppedTicks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    else
        m_lock.enter();
    if (!m_record.load(std::memory_order_relaxed))
    {
        m_lock.leave(); // switched off while this block waited for the lock
        return;
    }
    Control* trackNumber = m_trackNumberControl;
    for (int d = 0; d < c_iDecks; ++d)
    {
        // The index for the deck's number; -1 and 0 give a negative index, meaning no track.
        const int32_t t = m_lastTrack[d] - 1;
        int32_t number = m_lastTrack[d];
        if (m_deckEntries[d])
        {
            // A deck whose entry still equals the track under its number keeps that number.
            // Otherwise the entry is appended, so with 5 tracks the new one becomes number 6; once
            // all slots are used, the old number stays.
            const bool same = t >= 0 && static_cast<uint32_t>(t) < m_stream.m_trackCount
                              && m_stream.m_tracks[t] && m_stream.m_tracks[t]->isEqual(m_deckEntries[d]);
            if (!same && m_stream.m_trackCount < c_uMaxTracks)
            {
                m_stream.m_tracks[m_stream.m_trackCount] = m_deckEntries[d];
                number = static_cast<int32_t>(++m_stream.m_trackCount);
            }
        }
        else if (m_lastTrack[d] != 0)
            number = 0;
        if (number == m_lastTrack[d])
            continue;
        m_lastTrack[d] = number;
        // Set before the tick is written below, so that this tick can already hold the new number.
        if (trackNumber && static_cast<unsigned>(d) < trackNumber->getChannels())
            trackNumber->setValue(d, number);
    }
    if (m_automate.load(std::memory_order_relaxed))
    {
        // A take during playback replaces the ticks this block's read has passed: none when the
        // read was skipped, and those of earlier blocks whose tick could not be written.
        writeTakeTicksLocked();
    }
    else
    {
        writeTakeTicksLocked(); // ticks of a playback that ended owing some
        const uint32_t position = m_position.load(std::memory_order_relaxed);
        // No new tick is written while older ones are owed, since the stream must stay in tick
        // order; the block then counts as dropped.
        if (m_takeReads == 0 && writeTickLocked(position))
        {
            setPositionValue(position + 1);
            // The mix now ends after the tick just written.
            setRecordedTicksValue(position + 1);
        }
        else
            m_droppedTicks.fetch_add(1, std::memory_order_relaxed);
    }
    m_lock.leave();
}

void AudioControlAutomate::writeTakeTicksLocked()
{
    const uint32_t position = m_position.load(std::memory_order_relaxed);
    // Owed ticks are written oldest first: at position 100 with 3 owed, the indexes are 97, 98 and
    // 99. When there is no room the loop stops and the rest stay owed.
    while (m_takeReads > 0 && writeTickLocked(position - m_takeReads))
        --m_takeReads;
}

bool AudioControlAutomate::writeTickLocked(uint32_t index)
{
    // Done first, as a spare offered by the grower may bring the room the next test looks for.
    takeSpareLocked();
    uint32_t write = m_writeOffset.load(std::memory_order_relaxed);
    // The first comparison keeps the unsigned subtraction from wrapping. Returning before
    // m_takeStart or m_lastRecorded changes means a later try still writes the tick in full where
    // that is due.
    if (m_recordBuffer.size() < write || m_recordBuffer.size() - write < m_maxTickBytes)
        return false; // the grower fell behind
    // True for indexes 0, 256, 512 and so on; the ticks between hold only values that changed.
    const bool full = (index & 0xFF) == 0;
    // The first tick of a take holds every channel as well: the values last recorded may be
    // another take's, and the stream read up to here may hold others.
    const bool everything = full || m_takeStart;
    m_takeStart = false;
    uint8_t* out = m_recordBuffer.data();
    for (const auto& e : m_entries)
    {
        if (e->m_notByValue)
            continue;
        const int32_t value = e->m_control->getValue(e->m_channel);
        if (!everything && value == e->m_lastRecorded)
            continue;
        const uint32_t stored = static_cast<uint32_t>(static_cast<int64_t>(value) - e->m_control->getMinimum());
        write += static_cast<uint32_t>(writeMixRecord(out + write, e->m_id, e->m_channel, stored));
        e->m_lastRecorded = value;
    }
    // Gets full rather than everything, so the first tick of a take is not marked as a full one
    // unless its index makes it so.
    write += static_cast<uint32_t>(writeMixEndWord(out + write, full));
    // Stored last and with release, so that the grower, which loads it with acquire, finds
    // finished bytes below it.
    m_writeOffset.store(write, std::memory_order_release);
    return true;
}

// On the audio thread a null result can mean a busy lock as well as an empty deck.
SmartPtr<ContentEntry> AudioControlAutomate::getCurrentDeckEntry(int deck)
{
    if (deck < 0 || deck >= c_iDecks)
        return nullptr;
    SmartPtr<ContentEntry> entry;
    if (QV::RealTimeScope::isInside())
    {
        if (!m_lock.tryEnter())
            return nullptr; // asked again next block
    }
    else
        m_lock.enter();
    entry = m_deckEntries[deck];
    m_lock.leave();
    return entry;
}

void AudioControlAutomate::setCurrentDeckEntry(int deck, const SmartPtr<ContentEntry>& entry)
{
    if (deck < 0 || deck >= c_iDecks)
        return;
    if (QV::RealTimeScope::isInside())
    {
        if (!m_lock.tryEnter())
            return; // told again next block
    }
    else
        m_lock.enter();
    // The next recordAutomatedValues compares this entry with the deck's numbered track and gives
    // it a new number if they differ.
    m_deckEntries[deck] = entry;
    m_lock.leave();
}

void AudioControlAutomate::setRewrite(bool on)
{
    // Switching on takes all rewritable controls from the replay at once, and switching off gives
    // them back; other entries keep their mark.
    for (const auto& e : m_entries)
        if (e->m_rewritable)
            e->m_rewritten.store(on, std::memory_order_relaxed);
    m_anyRewritten.store(on, std::memory_order_relaxed);
}

void AudioControlAutomate::setControlRewrite(unsigned id, unsigned char channel, bool take)
{
    if (!getAutomate())
        return;
    Entry* e = findEntry(id, channel);
    if (!e)
        return;
    if (take)
    {
        e->m_rewritten.store(true, std::memory_order_relaxed);
        m_anyRewritten.store(true, std::memory_order_relaxed);
    }
    else
    {
        e->m_rewritten.store(false, std::memory_order_relaxed);
        // Otherwise a flag left from the earlier touch would make readTickLocked mark a rewritable
        // control as rewritten again.
        e->m_control->testAndClearDirty(channel, Control::eDirtyEngine);
    }
}

// ---- main thread --------------------------------------------------------------------------

uint32_t AudioControlAutomate::recordReserve() const
{
    // Leaves room for at least 64 of the largest ticks: the second value wins once m_maxTickBytes
    // passes 16384, as 64 times 16384 is 1 MiB.
    return std::max<uint32_t>(c_uRecordReserveBytes, static_cast<uint32_t>(m_maxTickBytes * 64));
}

void AudioControlAutomate::setRecord(bool on)
{
    if (m_record.load(std::memory_order_acquire) == on)
        return;
    // Held throughout, so the grower cannot offer a copy of a buffer that is being replaced.
    std::lock_guard grower(m_growerMutex);
    if (on)
    {
        // The kept ticks are copied aside; only what playback read meanwhile is copied under
        // the lock. m_stream.m_data changes only on this thread.
        m_lock.enter();
        const uint32_t start = m_readOffset;
        m_lock.leave();
        std::vector<uint8_t> buffer(std::max<size_t>(m_stream.m_data.size(), start) + recordReserve());
        std::vector<uint8_t> spare; // freed outside the lock
        std::copy(m_stream.m_data.begin(), m_stream.m_data.begin() + start, buffer.begin());
        m_lock.enter();
        const uint32_t now = m_readOffset;
        // If start was 4000 and now is 4100, just these 100 bytes are copied under the lock.
        std::copy(m_stream.m_data.begin() + start, m_stream.m_data.begin() + now, buffer.begin() + start);
        m_modified = true;
        // Without playback the mix is cut at the current position. During playback the later ticks
        // stay, to be joined on when the take ends.
        if (!getAutomate())
            setRecordedTicksValue(m_position.load(std::memory_order_relaxed));
        m_recordBuffer.swap(buffer);
        // A spare left from the last take holds that take's bytes and must not be swapped in
        // during this one.
        dropSpare(spare);
        m_writeOffset.store(now, std::memory_order_release);
        m_takeStart = true;
        m_takeReads = 0;
        m_record.store(true, std::memory_order_release);
        m_lock.leave();
        return; // the old record buffer goes here, outside the lock
    }

    m_lock.enter();
    // Ticks still owed are written while the take is open, so that it reaches the replay's
    // position before the old stream is joined on.
    writeTakeTicksLocked();
    m_record.store(false, std::memory_order_release);
    const uint32_t written = m_writeOffset.load(std::memory_order_relaxed);
    const uint32_t splitAt = m_readOffset;
    const bool playing = getAutomate();
    m_lock.leave();
    // The take is complete: the audio thread no longer writes the record buffer.
    std::vector<uint8_t> data(m_recordBuffer.begin(), m_recordBuffer.begin() + written);
    // During playback the old ticks from the replay's offset on follow the take; without playback
    // they are dropped.
    if (playing && splitAt < m_stream.m_data.size())
        data.insert(data.end(), m_stream.m_data.begin() + splitAt, m_stream.m_data.end());
    m_lock.enter();
    // Playback may have read on from the old ticks meanwhile: they now follow the take.
    const uint32_t readOn = playing ? m_readOffset - splitAt : 0;
    m_stream.m_data.swap(data);
    // With written 500 and splitAt 400, a replay that has meanwhile read on to 430 continues at
    // 530, which is the same old byte in the joined stream.
    m_readOffset = written + readOn;
    m_lock.leave();
    if (!playing)
        buildMixInfo();
}

int32_t AudioControlAutomate::legacyTrackNumber(uint32_t stored) const
{
    // Stored values are the ID plus 1, so stored 8 looks up ID 7 and 0 means no track. The upper
    // limit keeps the ID within int32_t.
    if (stored < 1 || stored - 1 > static_cast<uint32_t>(INT32_MAX))
        return 0;
    const int32_t id = static_cast<int32_t>(stored - 1);
    const auto& tracks = m_stream.m_legacyTracks;
    // The binary search needs m_legacyTracks sorted by ID; an ID that is not found gives 0.
    const auto it = std::lower_bound(tracks.begin(), tracks.end(), id,
                                     [](const std::pair<int32_t, uint32_t>& a, int32_t b) { return a.first < b; });
    return it != tracks.end() && it->first == id ? static_cast<int32_t>(it->second) : 0;
}

// The caller must hold m_lock.
void AudioControlAutomate::resetLocked()
{
    setPositionValue(0);
    setRecordedTicksValue(0);
    m_readOffset = 0;
    m_stream.m_data.clear();
    m_stream.m_old = false;
    m_oldFile.store(false, std::memory_order_relaxed);
    // Slots are emptied but the array keeps its size, which recordAutomatedValues needs when it
    // adds a track by index.
    for (uint32_t i = 0; i < m_stream.m_trackCount; ++i)
        m_stream.m_tracks[i] = nullptr;
    m_stream.m_trackCount = 0;
    m_stream.m_legacyTracks.clear();
    m_record.store(false, std::memory_order_release);
    m_automate.store(false, std::memory_order_release);
    for (int d = 0; d < c_iDecks; ++d)
    {
        // Differs from 0 as well as from real track numbers, so the first recorded block sets the
        // track number for empty decks too.
        m_lastTrack[d] = -1;
        m_deckEntries[d] = nullptr;
    }
    m_info.reset();
}

void AudioControlAutomate::reset(bool all)
{
    m_lock.enter();
    resetLocked();
    m_lock.leave();
    m_markers.clear();
    // The list is emptied as well, so the next syncTrackList must start again from the first
    // track.
    m_listedTracks = 0;
    if (m_trackList)
        m_trackList->clear();
    if (m_history)
        m_history->clear();
    m_fileName.clear();
    if (all)
    {
        m_title.clear();
        m_comment.clear();
    }
    m_modified = true;
}

void AudioControlAutomate::syncTrackList()
{
    if (!m_trackList)
        return;
    m_lock.enter();
    const uint32_t count = m_stream.m_trackCount;
    // Only references are copied under the lock; the list calls follow without it. With 3 listed
    // and 5 recorded, these are the entries at indexes 3 and 4. The min gives an empty range if
    // the count is lower.
    std::vector<SmartPtr<ContentEntry>> added(m_stream.m_tracks.begin() + std::min(m_listedTracks, count),
                                              m_stream.m_tracks.begin() + count);
    m_lock.leave();
    for (const SmartPtr<ContentEntry>& entry : added)
        if (m_trackList->add(entry, -1, false, false, true) < 0)
            Log::logf(Log::eWarning, "Mix: a recorded track could not join the mix's track list");
    // Tracks that failed to join are counted too, so they are logged once and not tried again.
    m_listedTracks = std::max(m_listedTracks, count);
}

SmartPtr<ContentList> AudioControlAutomate::getTrackList()
{
    syncTrackList();
    return m_trackList;
}

void AudioControlAutomate::growLoop()
{
    std::unique_lock lock(m_growerMutex);
    while (!m_growerStop)
    {
        // The wait gives up the mutex, which lets setRecord and deinit take it. Early wakes do no
        // harm, since both conditions are tested afterwards.
        m_growerWake.wait_for(lock, c_growerPeriod);
        if (!m_growerStop && m_record.load(std::memory_order_acquire))
            growRecordBuffer();
    }
}

// With m_growerMutex held, so no main-thread operation replaces the record buffer meanwhile.
// The grower never takes the data lock: it copies the take's settled bytes into a bigger buffer
// aside and offers it; the audio thread adds what it wrote since and swaps the two under the
// lock it already holds for its tick (no allocation there), and the grower frees the old one.
void AudioControlAutomate::growRecordBuffer()
{
    // A spare goes from none to offered here, to taken in takeSpareLocked, and back to none here
    // or in dropSpare. Once taken, it holds the old record buffer; swapping with an empty vector
    // frees that memory, which clear would not.
    if (m_spareState.load(std::memory_order_acquire) == eSpareTaken)
    {
        std::vector<uint8_t>().swap(m_spare);
        m_spareState.store(eSpareNone, std::memory_order_release);
    }
    // An offer not yet taken stands, and m_spare must not be touched until the audio thread has
    // swapped it.
    if (m_spareState.load(std::memory_order_acquire) != eSpareNone)
        return;
    const uint32_t settled = m_writeOffset.load(std::memory_order_acquire);
    const size_t size = m_recordBuffer.size();
    // Nothing to do while the reserve is still free. Otherwise a 4 MiB buffer with a reserve of 1
    // MiB is followed by one of 9 MiB, so growth becomes rarer as the take gets longer.
    if (size >= settled && size - settled >= recordReserve())
        return;
    // Bytes below the write offset never change again, and the audio thread swaps the buffer
    // only once a spare is offered.
    m_spare.assign(size * 2 + recordReserve(), 0);
    std::memcpy(m_spare.data(), m_recordBuffer.data(), settled);
    m_spareFrom = settled;
    // The release store makes the copied bytes and m_spareFrom visible before the offer can be
    // seen.
    m_spareState.store(eSpareOffered, std::memory_order_release);
}

void AudioControlAutomate::takeSpareLocked()
{
    if (m_spareState.load(std::memory_order_acquire) != eSpareOffered)
        return;
    const uint32_t write = m_writeOffset.load(std::memory_order_relaxed);
    // Adds what was written since the grower's copy: with m_spareFrom 3000 and write 3400, 400
    // bytes. They fit because the spare is larger than the buffer they come from.
    std::memcpy(m_spare.data() + m_spareFrom, m_recordBuffer.data() + m_spareFrom, write - m_spareFrom);
    m_recordBuffer.swap(m_spare);
    // From here the grower may free the old buffer, so m_spare must not be used after this store.
    m_spareState.store(eSpareTaken, std::memory_order_release);
}

void AudioControlAutomate::dropSpare(std::vector<uint8_t>& out)
{
    // Needs both m_growerMutex and m_lock, so that neither the grower nor the audio thread is
    // using the spare. The caller frees the memory through out after leaving m_lock.
    out.swap(m_spare);
    m_spareState.store(eSpareNone, std::memory_order_release);
}

} // namespace recording

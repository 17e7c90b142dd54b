// Cue points and loops of the deck: the sorted tables and their searches, and the triggers and loop
// jumps the rendering makes once per block.
#include "engine/deck/AudioDeck.h"

#include "foundation/RealTimeScope.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace engine::deck
{

// Ten-slot tables hold the cue points and loops in rising order from slot 0, a negative position
// marking an empty slot. Table edits run inside a CueTableEdit, whose count and version let
// readCueTables notice a copy that overlapped an edit and take it again. The searches read the
// slots directly and depend on the order that the add and delete methods keep. The block updates
// compare the playhead with the slots in frames and leave flags behind, which the fetch methods
// hand to their callers.
AudioDeck::CueTableEdit::CueTableEdit(AudioDeck& deck) : m_deck(deck)
{
    // The count must rise before the version. In the opposite order a copy could load the new
    // version, still find no editor, read half-written slots and see the same version at the end.
    m_deck.m_cueTableEditors.fetch_add(1);
    m_deck.m_cueTableVersion.fetch_add(1);
    // A copy that sees any field this edit writes must also see the count and version above.
    std::atomic_thread_fence(std::memory_order_release);
}

AudioDeck::CueTableEdit::~CueTableEdit()
{
    // Each edit raises the version twice, so a copy that spans a whole short edit is rejected
    // although it found no editor. Edits may overlap, so the count shows 0 only once the last of
    // them has ended.
    m_deck.m_cueTableVersion.fetch_add(1);
    m_deck.m_cueTableEditors.fetch_sub(1);
}

// The callback can run several times, so it must only overwrite its outputs. A true result means
// that no edit overlapped the accepted run.
template <class Read> bool AudioDeck::readCueTables(Read read) const
{
    const bool audioThread = QV::RealTimeScope::isInside();
    // The audio thread makes four tries without yielding, which bounds its time here. Other
    // threads can afford to give the editor time to finish.
    const int attempts = audioThread ? 4 : 1000;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const uint32_t before = m_cueTableVersion.load(std::memory_order_acquire);
        if (m_cueTableEditors.load(std::memory_order_acquire) == 0)
        {
            read();
            // Keeps the slot reads ahead of the second version load. Without it the version could
            // be checked before the slots were read.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_cueTableVersion.load(std::memory_order_relaxed) == before)
                return true;
        }
        if (!audioThread)
            std::this_thread::yield();
    }
    // The outputs are filled even when the tries run out, but they may then mix slots from before
    // and after an edit, which false reports.
    read();
    return false;
}

// Both arrays need room for ten entries.
bool AudioDeck::copyCueTables(CuePoint* points, CueLoop* loops)
{
    // The audio thread must never wait for this copy: the copy is taken again until no edit ran
    // while it was taken.
    return readCueTables(
        [&]
        {
            for (int i = 0; i < 10; ++i)
            {
                points[i] = m_cuePoints[i].load();
                loops[i] = m_cueLoops[i].load();
            }
        });
}

AudioDeckBase::CuePoint AudioDeck::getCuePoint(int index)
{
    CuePoint point;
    readCueTables([&] { point = m_cuePoints[index].load(); });
    return point;
}

AudioDeckBase::CuePoint AudioDeck::getActiveCuePoint()
{
    CuePoint point;
    readCueTables([&] { point = m_activeCuePoint.load(); });
    return point;
}

AudioDeckBase::CueLoop AudioDeck::getCueLoop(int index)
{
    CueLoop loop;
    readCueTables([&] { loop = m_cueLoops[index].load(); });
    return loop;
}

AudioDeckBase::CueLoop AudioDeck::getActiveCueLoop()
{
    CueLoop loop;
    readCueTables([&] { loop = m_activeCueLoop.load(); });
    return loop;
}

bool AudioDeck::fetchCuePointsInvalidate()
{
    // Reading and clearing in one step keeps a change that arrives at the same moment from being
    // lost.
    return m_cuePointsChanged.exchange(false);
}

int AudioDeck::getCuePointOfType(unsigned type)
{
    // Empty entries are not skipped: an empty entry has type 0.
    for (int i = 0; i < 10; ++i)
        if (m_cuePoints[i].type() == type)
            return i;
    return -1;
}

// The slot keeps its index and the table is not sorted again, so the new position must stay
// between those of its neighbours.
void AudioDeck::setCuePointPos(int index, double ms)
{
    CueTableEdit edit(*this);
    m_cuePoints[index].setPos(ms);
    m_cuePointsChanged = true;
}

void AudioDeck::setCuePoint(int index, const CuePoint& point)
{
    CueTableEdit edit(*this);
    m_cuePoints[index].store(point);
    m_cuePointsChanged = true;
}

// Inserts in order of position: with points at 1000 and 3000, adding 2000 stops at slot 1, moves
// 3000 to slot 2 and returns 1.
int AudioDeck::addCuePoint(const CuePoint& point)
{
    CueTableEdit edit(*this);
    const double p = point.m_pos;
    int stop = 0;
    while (stop < 9 && m_cuePoints[stop].pos() >= 0.0 && m_cuePoints[stop].pos() < p)
        ++stop;
    if (stop == 9 && m_cuePoints[9].pos() >= 0.0 && m_cuePoints[9].pos() < p)
        return -1; // full, and every stored point lies before the new one
    // A point already at this position stays as it is, with its own type and label.
    if (m_cuePoints[stop].pos() == p)
        return stop;
    // Runs from the top down so that each slot is copied before it is overwritten. In a full table
    // the last point drops out.
    for (int i = 9; i > stop; --i)
        m_cuePoints[i].store(m_cuePoints[i - 1].load());
    m_cuePoints[stop].store(point);
    return stop;
}

// Closes the gap, so the index of each later point falls by one.
void AudioDeck::deleteCuePoint(int index)
{
    CueTableEdit edit(*this);
    for (int i = index; i < 9; ++i)
        m_cuePoints[i].store(m_cuePoints[i + 1].load());
    m_cuePoints[9].reset();
}

void AudioDeck::setActiveCuePoint(const CuePoint& point)
{
    const CuePoint active = m_activeCuePoint.load();
    if (point.equals(active) && point.m_type == active.m_type && std::strcmp(point.m_label, active.m_label) == 0)
        return;
    CueTableEdit edit(*this);
    m_activeCuePoint.store(point);
    m_cuePointsChanged = true;
}

void AudioDeck::setCuePointCurrentPos()
{
    const double pos = getPlayPosition(false, 0, false);
    if (pos >= 0.0)
        m_activeCuePoint.setPos(pos);
    m_cuePointsChanged = true;
}

// Finds the first point strictly later than ms. For an ms of 0 or more, empty slots cannot match,
// as their positions are negative.
int AudioDeck::getNextCuePoint(double ms)
{
    for (int i = 0; i < 10; ++i)
        if (m_cuePoints[i].pos() > ms)
            return i;
    return -1;
}

int AudioDeck::getPrevCuePoint(double ms)
{
    // The p >= 0.0 test is needed here because an empty slot's negative position would otherwise
    // count as earlier.
    for (int i = 9; i >= 0; --i)
        if (const double p = m_cuePoints[i].pos(); p >= 0.0 && p < ms)
            return i;
    return -1;
}

// The previous point narrows the bound for the next one. With points at 1000 and 1600, ms 1200 and
// a maximum of 500, the previous is 200 away and the next, at 400, loses. A tie goes to the
// previous point.
int AudioDeck::getNearestCuePoint(double ms, float maxDistance)
{
    const int prev = getPrevCuePoint(ms);
    const int next = getNextCuePoint(ms);
    int best = -1;
    float bound = maxDistance;
    if (prev >= 0)
    {
        const float d = static_cast<float>(std::fabs(m_cuePoints[prev].pos() - ms));
        if (d < maxDistance)
        {
            best = prev;
            bound = d;
        }
    }
    if (next >= 0 && static_cast<float>(std::fabs(m_cuePoints[next].pos() - ms)) < bound)
        best = next;
    return best;
}

void AudioDeck::jumpCuePoint(double offset)
{
    if (const double p = m_activeCuePoint.pos(); p >= 0.0)
        setPlayPosition(p + offset);
}

void AudioDeck::jumpCuePoint(int index, double offset)
{
    if (const double p = m_cuePoints[index].pos(); p >= 0.0)
        setPlayPosition(p + offset);
}

int AudioDeck::getCuePoints()
{
    int n = 0;
    while (n < 10 && m_cuePoints[n].pos() >= 0.0)
        ++n;
    return n;
}

void AudioDeck::setCueLoop(int index, const CueLoop& loop)
{
    CueTableEdit edit(*this);
    m_cueLoops[index].store(loop);
}

// Sorts by start, then by end: with 1000-2000 and 1000-4000 stored, 1000-3000 goes into slot 1.
int AudioDeck::addCueLoop(const CueLoop& loop)
{
    CueTableEdit edit(*this);
    const double s = loop.m_start, e = loop.m_end;
    int stop = -1;
    for (int i = 0; i < 9 && stop < 0; ++i)
    {
        const CueLoop at = m_cueLoops[i].load();
        if (at.m_start < 0.0 || at.m_start > s)
            stop = i;
        else if (at.m_start == s)
        {
            if (at.m_end == e)
                return i; // the loop already exists
            if (e < at.m_end)
                stop = i; // the shorter loop first
        }
    }
    // The search above covers slots 0 to 8 only. A loop that belongs in slot 9 replaces its
    // content, with nothing to shift.
    if (stop < 0)
    {
        const CueLoop last = m_cueLoops[9].load();
        if (last.m_start == s && last.m_end == e)
            return 9;
        if (last.m_start < 0.0 || last.m_start > s || (last.m_start == s && e < last.m_end))
        {
            m_cueLoops[9].store(loop);
            return 9;
        }
        return 0; // full, and the new loop sorts after every stored one
    }
    for (int i = 9; i > stop; --i)
        m_cueLoops[i].store(m_cueLoops[i - 1].load());
    m_cueLoops[stop].store(loop);
    return stop;
}

void AudioDeck::deleteCueLoop(int index)
{
    CueTableEdit edit(*this);
    for (int i = index; i < 9; ++i)
        m_cueLoops[i].store(m_cueLoops[i + 1].load());
    m_cueLoops[9].reset();
}

void AudioDeck::setActiveCueLoop(const CueLoop& loop)
{
    CueTableEdit edit(*this);
    m_activeCueLoop.store(loop);
}

int AudioDeck::getNextCueLoop(double ms)
{
    for (int i = 0; i < 10; ++i)
        if (m_cueLoops[i].start() > ms)
            return i;
    return -1;
}

int AudioDeck::getPrevCueLoop(double ms)
{
    for (int i = 9; i >= 0; --i)
        if (const double s = m_cueLoops[i].start(); s >= 0.0 && s < ms)
            return i;
    return -1;
}

void AudioDeck::selectActiveCueLoop(int index)
{
    {
        CueTableEdit edit(*this);
        m_activeCueLoop.store(m_cueLoops[index].load());
    }
    // Otherwise jumps made in the previous loop would count against the limit of the new one.
    m_cueLoopRepeatCount = 0;
}

int AudioDeck::getCueLoops()
{
    int n = 0;
    while (n < 10 && m_cueLoops[n].start() >= 0.0)
        ++n;
    return n;
}

bool AudioDeck::fetchCueTrigger(int index, double* offset)
{
    if (!m_loaded || !m_cuePoints[index].fetchTriggered())
        return false;
    // Measured at the time of this call, not of the trigger. It can be negative, as a cue may fire
    // shortly before its position.
    if (offset)
        *offset = getPlayPosition(false, 0, false) - m_cuePoints[index].pos();
    return true;
}

bool AudioDeck::fetchCueLoopJump()
{
    return m_cueLoopJumped.exchange(false);
}

bool AudioDeck::fetchCueLoopRepeatOut()
{
    return m_cueLoopRepeatOut.exchange(false);
}

bool AudioDeck::isCueLoopActiveRunning()
{
    return m_cueLoopActive && m_activeCueLoop.isInside(getPlayPosition(false, 0, false));
}

// The index is both input and output: the search starts there and wraps round, so 3 tries slots 3
// to 9, then 0 to 2. It is left unchanged when the result is false.
bool AudioDeck::fetchCueLoopTrigger(int& index)
{
    if (!m_loaded)
        return false;
    const double t = getPlayPosition(false, 0, false);
    if (m_activeCueLoop.isInside(t))
        return false;
    const int i0 = index < 0 ? 0 : index;
    for (int i = i0; i < 10; ++i)
        if (m_cueLoops[i].isInside(t))
        {
            index = i;
            return true;
        }
    for (int i = 0; i < i0 && i < 10; ++i)
        if (m_cueLoops[i].isInside(t))
        {
            index = i;
            return true;
        }
    return false;
}

// Frame comparisons are unsigned, as positions in frames never go below 0 here.
void AudioDeck::updateCueTriggers(unsigned v)
{
    for (CuePointSlot& point : m_cuePoints)
    {
        const double pos = point.pos();
        // Written as a negation so that NaN is skipped too, along with empty slots and a cue at
        // exactly 0.
        if (!(pos > 0.0))
            continue;
        const unsigned k = static_cast<unsigned>(sampleOf(pos));
        // A cue at frame 44100 fires for a playhead from 44068 to 44356 and is armed again only
        // below 43844 or above 44612. The gap between these ranges keeps one pass from firing it
        // twice. The margins are added, not subtracted, so the unsigned values cannot wrap below
        // 0.
        if (point.armed() && v + 32 >= k && k + 256 >= v)
        {
            point.setTriggered(true);
            point.setArmed(false);
        }
        else if (v + 256 < k || k + 512 < v)
            point.setArmed(true);
    }
}

void AudioDeck::updateCueLoop(unsigned v, bool movingBackwards)
{
    if (!m_cueLoopActive)
    {
        m_cueLoopRepeatCount = 0;
        return;
    }
    const CueLoop active = m_activeCueLoop.load();
    const unsigned s = static_cast<unsigned>(sampleOf(active.m_start));
    const unsigned l = static_cast<unsigned>(sampleOf(active.m_end));
    if (s > l)
        return;
    // A bidirectional loop follows the actual movement, other loops the deck's reverse setting.
    const bool reverse = active.m_bidirectional ? movingBackwards : static_cast<bool>(m_playReverse);
    const int limit = active.m_repeatLimit;
    if (!reverse)
    {
        if (s >= v + 1024)
            return;
        // A playhead this far past the end has left the loop: it is not pulled back, and the
        // repeats start afresh.
        if (v >= l + 8192)
        {
            m_cueLoopRepeatCount = 0;
            return;
        }
        if (l >= v + 32)
            return;
        // A limit of -1 repeats without end. With an end at frame 88200, a playhead at 88300 lands
        // 100 frames after the start.
        if (limit == -1 || m_cueLoopRepeatCount < limit)
        {
            // The overshoot past the end (negative when up to 32 frames early) carries over.
            setPlayPosition(active.m_start +
                            playPosOf(static_cast<int>(v) - static_cast<int>(l)));
            m_cueLoopJumped = true;
            m_cueLoopRepeatCount = m_cueLoopRepeatCount + 1;
        }
        // With a limit of 2, the second jump itself raises the flag. A limit of 0 raises it at the
        // end without a jump.
        if (m_cueLoopRepeatCount == limit)
            m_cueLoopRepeatOut = true;
        return;
    }
    if (s >= v + 4096)
        return;
    if (v >= l + 8192)
    {
        m_cueLoopRepeatCount = 0;
        return;
    }
    // Playing backwards, the start is the edge that triggers the jump, and it is not reached yet.
    if (v >= s + 32)
        return;
    if (limit == -1 || m_cueLoopRepeatCount < limit)
    {
        // With the start at frame 44100 and the playhead at 44000, playback goes on 100 frames
        // before the end.
        setPlayPosition(active.m_end + playPosOf(static_cast<int>(v) - static_cast<int>(s)));
        m_cueLoopRepeatCount = m_cueLoopRepeatCount + 1;
        m_cueLoopJumped = true;
    }
}

} // namespace engine::deck

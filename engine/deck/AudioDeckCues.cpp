// Cue points and loops of the deck: the sorted tables and their searches, and the triggers and loop
// jumps the rendering makes once per block.
#include "engine/deck/AudioDeck.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace engine::deck
{

AudioDeck::CueTableEdit::CueTableEdit(AudioDeck& deck) : m_deck(deck)
{
    m_deck.m_cueTableEditors.fetch_add(1);
    m_deck.m_cueTableVersion.fetch_add(1);
}

AudioDeck::CueTableEdit::~CueTableEdit()
{
    m_deck.m_cueTableVersion.fetch_add(1);
    m_deck.m_cueTableEditors.fetch_sub(1);
}

bool AudioDeck::copyCueTables(CuePoint* points, CueLoop* loops)
{
    // The audio thread must never wait for this copy: the copy is taken again until no edit ran
    // while it was taken.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const uint32_t before = m_cueTableVersion.load();
        if (m_cueTableEditors.load() == 0)
        {
            std::memcpy(static_cast<void*>(points), m_cuePoints, sizeof m_cuePoints);
            std::memcpy(static_cast<void*>(loops), m_cueLoops, sizeof m_cueLoops);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_cueTableVersion.load() == before)
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

bool AudioDeck::fetchCuePointsInvalidate()
{
    const bool changed = m_cuePointsChanged;
    m_cuePointsChanged = false;
    return changed;
}

int AudioDeck::getCuePointOfType(unsigned type)
{
    // Empty entries are not skipped: an empty entry has type 0.
    for (int i = 0; i < 10; ++i)
        if (m_cuePoints[i].m_type == type)
            return i;
    return -1;
}

void AudioDeck::setCuePointPos(int index, double ms)
{
    CueTableEdit edit(*this);
    m_cuePoints[index].m_pos = ms;
    m_cuePointsChanged = true;
}

void AudioDeck::setCuePoint(int index, const CuePoint& point)
{
    CueTableEdit edit(*this);
    m_cuePoints[index] = point;
    m_cuePointsChanged = true;
}

int AudioDeck::addCuePoint(const CuePoint& point)
{
    CueTableEdit edit(*this);
    const double p = point.m_pos;
    int stop = 0;
    while (stop < 9 && m_cuePoints[stop].m_pos >= 0.0 && m_cuePoints[stop].m_pos < p)
        ++stop;
    if (stop == 9 && m_cuePoints[9].m_pos >= 0.0 && m_cuePoints[9].m_pos < p)
        return -1; // full, and every stored point lies before the new one
    if (m_cuePoints[stop].m_pos == p)
        return stop;
    for (int i = 9; i > stop; --i)
        m_cuePoints[i] = m_cuePoints[i - 1];
    m_cuePoints[stop] = point;
    return stop;
}

void AudioDeck::deleteCuePoint(int index)
{
    CueTableEdit edit(*this);
    for (int i = index; i < 9; ++i)
        m_cuePoints[i] = m_cuePoints[i + 1];
    m_cuePoints[9].reset();
}

void AudioDeck::setActiveCuePoint(const CuePoint& point)
{
    if (point.equals(m_activeCuePoint) && point.m_type == m_activeCuePoint.m_type &&
        std::strcmp(point.m_label, m_activeCuePoint.m_label) == 0)
        return;
    m_activeCuePoint = point;
    m_cuePointsChanged = true;
}

void AudioDeck::setCuePointCurrentPos()
{
    const double pos = getPlayPosition(false, 0, false);
    if (pos >= 0.0)
        m_activeCuePoint.m_pos = pos;
    m_cuePointsChanged = true;
}

int AudioDeck::getNextCuePoint(double ms)
{
    for (int i = 0; i < 10; ++i)
        if (m_cuePoints[i].m_pos > ms)
            return i;
    return -1;
}

int AudioDeck::getPrevCuePoint(double ms)
{
    for (int i = 9; i >= 0; --i)
        if (m_cuePoints[i].m_pos >= 0.0 && m_cuePoints[i].m_pos < ms)
            return i;
    return -1;
}

int AudioDeck::getNearestCuePoint(double ms, float maxDistance)
{
    const int prev = getPrevCuePoint(ms);
    const int next = getNextCuePoint(ms);
    int best = -1;
    float bound = maxDistance;
    if (prev >= 0)
    {
        const float d = static_cast<float>(std::fabs(m_cuePoints[prev].m_pos - ms));
        if (d < maxDistance)
        {
            best = prev;
            bound = d;
        }
    }
    if (next >= 0 && static_cast<float>(std::fabs(m_cuePoints[next].m_pos - ms)) < bound)
        best = next;
    return best;
}

void AudioDeck::jumpCuePoint(double offset)
{
    if (m_activeCuePoint.m_pos >= 0.0)
        setPlayPosition(m_activeCuePoint.m_pos + offset);
}

void AudioDeck::jumpCuePoint(int index, double offset)
{
    if (m_cuePoints[index].m_pos >= 0.0)
        setPlayPosition(m_cuePoints[index].m_pos + offset);
}

int AudioDeck::getCuePoints()
{
    int n = 0;
    while (n < 10 && m_cuePoints[n].m_pos >= 0.0)
        ++n;
    return n;
}

void AudioDeck::setCueLoop(int index, const CueLoop& loop)
{
    CueTableEdit edit(*this);
    m_cueLoops[index] = loop;
}

int AudioDeck::addCueLoop(const CueLoop& loop)
{
    CueTableEdit edit(*this);
    const double s = loop.m_start, e = loop.m_end;
    int stop = -1;
    for (int i = 0; i < 9 && stop < 0; ++i)
    {
        const CueLoop& at = m_cueLoops[i];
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
    if (stop < 0)
    {
        const CueLoop& last = m_cueLoops[9];
        if (last.m_start == s && last.m_end == e)
            return 9;
        if (last.m_start < 0.0 || last.m_start > s || (last.m_start == s && e < last.m_end))
        {
            m_cueLoops[9] = loop;
            return 9;
        }
        return 0; // full, and the new loop sorts after every stored one
    }
    for (int i = 9; i > stop; --i)
        m_cueLoops[i] = m_cueLoops[i - 1];
    m_cueLoops[stop] = loop;
    return stop;
}

void AudioDeck::deleteCueLoop(int index)
{
    CueTableEdit edit(*this);
    for (int i = index; i < 9; ++i)
        m_cueLoops[i] = m_cueLoops[i + 1];
    m_cueLoops[9].reset();
}

void AudioDeck::setActiveCueLoop(const CueLoop& loop)
{
    m_activeCueLoop = loop;
}

int AudioDeck::getNextCueLoop(double ms)
{
    for (int i = 0; i < 10; ++i)
        if (m_cueLoops[i].m_start > ms)
            return i;
    return -1;
}

int AudioDeck::getPrevCueLoop(double ms)
{
    for (int i = 9; i >= 0; --i)
        if (m_cueLoops[i].m_start >= 0.0 && m_cueLoops[i].m_start < ms)
            return i;
    return -1;
}

void AudioDeck::selectActiveCueLoop(int index)
{
    m_activeCueLoop = m_cueLoops[index];
    m_cueLoopRepeatCount = 0;
}

int AudioDeck::getCueLoops()
{
    int n = 0;
    while (n < 10 && m_cueLoops[n].m_start >= 0.0)
        ++n;
    return n;
}

bool AudioDeck::fetchCueTrigger(int index, double* offset)
{
    if (!m_loaded || !m_cuePoints[index].m_triggered)
        return false;
    if (offset)
        *offset = getPlayPosition(false, 0, false) - m_cuePoints[index].m_pos;
    m_cuePoints[index].m_triggered = false;
    return true;
}

bool AudioDeck::fetchCueLoopJump()
{
    const bool jumped = m_cueLoopJumped;
    m_cueLoopJumped = false;
    return jumped;
}

bool AudioDeck::fetchCueLoopRepeatOut()
{
    const bool out = m_cueLoopRepeatOut;
    m_cueLoopRepeatOut = false;
    return out;
}

bool AudioDeck::isCueLoopActiveRunning()
{
    return m_cueLoopActive && m_activeCueLoop.isInside(getPlayPosition(false, 0, false));
}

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
    for (CuePoint& point : m_cuePoints)
    {
        if (!(point.m_pos > 0.0))
            continue;
        const unsigned k = static_cast<unsigned>(convertPlayPosToSample(point.m_pos));
        if (point.m_armed && v + 32 >= k && k + 256 >= v)
        {
            point.m_triggered = true;
            point.m_armed = false;
        }
        else if (v + 256 < k || k + 512 < v)
            point.m_armed = true;
    }
}

void AudioDeck::updateCueLoop(unsigned v, bool movingBackwards)
{
    if (!m_cueLoopActive)
    {
        m_cueLoopRepeatCount = 0;
        return;
    }
    const unsigned s = static_cast<unsigned>(convertPlayPosToSample(m_activeCueLoop.m_start));
    const unsigned l = static_cast<unsigned>(convertPlayPosToSample(m_activeCueLoop.m_end));
    if (s > l)
        return;
    const bool reverse = m_activeCueLoop.m_bidirectional ? movingBackwards : static_cast<bool>(m_playReverse);
    const int limit = m_activeCueLoop.m_repeatLimit;
    if (!reverse)
    {
        if (s >= v + 1024)
            return;
        if (v >= l + 8192)
        {
            m_cueLoopRepeatCount = 0;
            return;
        }
        if (l >= v + 32)
            return;
        if (limit == -1 || m_cueLoopRepeatCount < limit)
        {
            // The overshoot past the end (negative when up to 32 frames early) carries over.
            setPlayPosition(m_activeCueLoop.m_start +
                            convertSampleToPlayPos(static_cast<int>(v) - static_cast<int>(l)));
            m_cueLoopJumped = true;
            ++m_cueLoopRepeatCount;
        }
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
    if (v >= s + 32)
        return;
    if (limit == -1 || m_cueLoopRepeatCount < limit)
    {
        setPlayPosition(m_activeCueLoop.m_end + convertSampleToPlayPos(static_cast<int>(v) - static_cast<int>(s)));
        ++m_cueLoopRepeatCount;
        m_cueLoopJumped = true;
    }
}

} // namespace engine::deck

// What the text and the value edit fields hold alike: the selection and the caret's blink timer.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"

#include <algorithm>
#include <cstdint>

namespace QV::KGL::DETAIL
{

// In characters: where the selection was anchored and where the cursor left it; -1 while none.
struct EditSelection
{
    int32_t anchor = -1;
    int32_t end = -1;

    bool has() const { return anchor >= 0 && end >= 0 && anchor != end; }
    void reset() { anchor = end = -1; }
    void all(int32_t count)
    {
        anchor = 0;
        end = count;
    }
    // Anchors at the cursor unless a selection is anchored already.
    void anchorAt(int32_t cursor)
    {
        if (anchor < 0)
            anchor = cursor;
    }
    // Ordered and moved back by origin (the first visible character, for positions on screen);
    // both -1 without a selection.
    void get(int& start, int& stop, int origin) const
    {
        if (anchor < 0 || end < 0)
        {
            start = stop = -1;
            return;
        }
        start = std::min(anchor, end) - origin;
        stop = std::max(anchor, end) - origin;
    }
};

// The caret's blink: the field's timer 0, every 10 ticks from its init to its destroy, turns the
// caret on and off while the field edits.
class CaretBlink
{
public:
    bool isShown() const { return m_bShown; }
    void show() { m_bShown = true; }
    // The timer's tick: the field redraws after a change.
    void tick(Control& field, bool editing)
    {
        if (!editing)
            return;
        m_bShown = !m_bShown;
        field.invalidate(0);
    }
    void start(Control& field)
    {
        if (m_bRunning)
            return;
        field.setTimer(0, 10);
        m_bRunning = true;
    }
    void stop(Control& field)
    {
        if (!m_bRunning)
            return;
        field.deleteTimer(0);
        m_bRunning = false;
    }

private:
    bool m_bRunning = false;
    bool m_bShown = false;
};

} // namespace QV::KGL::DETAIL

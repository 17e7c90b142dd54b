// How the application's deck logic reads and writes controls. The logic owns change bit 0 of
// every control channel: a command is read edge-triggered (bit 0 set: cleared, then acted on) or
// level-driven (its value, every block).
#pragma once

#include "controls/Control.h"

namespace engine::writes
{

// Bit 0 was set; it is cleared.
inline bool edge(Control* c, unsigned ch)
{
    return c->testAndClearDirty(ch, Control::eDirtyEngine);
}

// Bit 0 is set; left for the engine's control pass to consume.
inline bool peek(Control* c, unsigned ch)
{
    return c->isDirty(ch, Control::eDirtyEngine);
}

// A different value is stored and every consumer, this logic included, sees the change.
inline void notify(Control* c, unsigned ch, int value)
{
    c->setValue(ch, value);
}

// Consumes a level-driven one-shot command: nobody is told.
inline void silentReset(Control* c, unsigned ch)
{
    c->setValueSilent(ch, 0);
}

// Displays, feedback and sinks see a different value; this logic does not act on its own write.
inline void echo(Control* c, unsigned ch, int value)
{
    if (c->getValue(ch) == value)
        return;
    c->setValueSilent(ch, value);
    c->setDirty(ch, Control::eDirtyAll & ~Control::eDirtyEngine);
}

} // namespace engine::writes

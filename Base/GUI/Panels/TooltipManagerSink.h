// What the tooltip manager tells the places that show tooltips (the messages panel's tooltip
// area). Main thread.
#pragma once

#include "foundation/String.h"

class TooltipManagerSink
{
public:
    virtual void onDisplayTooltip(const String& title, const String& text) {}
    virtual void onResetTooltip() {}

protected:
    // The manager never deletes a sink.
    ~TooltipManagerSink() = default;
};

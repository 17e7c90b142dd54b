// The application's selection of the framework's standard cursors. The cursors are shared, so
// nothing is released here.
#pragma once

#include "uia/src/CursorManager.h"

class DisqoraCursors
{
public:
    // Takes the cursors from the standard table (the framework must be started) and makes the drag
    // and deny cursors the drag-and-drop defaults.
    bool init();
    void deInit() {}

    QV::UIA::HCursor m_hStandard = nullptr;
    QV::UIA::HCursor m_hDeny = nullptr;
    QV::UIA::HCursor m_hDrag = nullptr;
    QV::UIA::HCursor m_hCross = nullptr;
    QV::UIA::HCursor m_hColumnSizing = nullptr;
};

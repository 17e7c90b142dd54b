/*
 * Picks five handles from the framework's standard cursor table by index; the drag-and-drop
 * defaults are read from the members, so they are set after the lookups.
 */
#include "app/DisqoraCursors.h"

#include "uia/src/DragDropManager.h"

using QV::UIA::CursorManager;

bool DisqoraCursors::init()
{
    m_hStandard = CursorManager::s_hStdCursors[CursorManager::eSC_ARROW];
    m_hDeny = CursorManager::s_hStdCursors[CursorManager::eSC_NOT_ALLOWED];
    m_hDrag = CursorManager::s_hStdCursors[CursorManager::eSC_POINTING_HAND];
    m_hCross = CursorManager::s_hStdCursors[CursorManager::eSC_CROSS];
    m_hColumnSizing = CursorManager::s_hStdCursors[CursorManager::eSC_SIZE_WE];
    QV::UIA::DragDropManager::setDefaultCursors(m_hDrag, m_hDeny);
    return true;
}

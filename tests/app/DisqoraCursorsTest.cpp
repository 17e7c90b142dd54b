/*
 * Checks that DisqoraCursors::init() fills its cursor handles and hands the drag and deny ones to
 * DragDropManager as its defaults, with CursorManager set up before and torn down after.
 */
#include "app/DisqoraCursors.h"

#include "uia/src/DragDropManager.h"

#include <gtest/gtest.h>

using QV::UIA::CursorManager;
using QV::UIA::DragDropManager;

TEST(DisqoraCursors, TakesTheStandardCursorsAndSetsTheDragDefaults)
{
    ASSERT_TRUE(CursorManager::init());
    DisqoraCursors cursors;
    EXPECT_EQ(cursors.m_hColumnSizing, nullptr);
    ASSERT_TRUE(cursors.init());
    EXPECT_EQ(cursors.m_hStandard, nullptr); // the arrow is theme cursor 0
    // Theme cursors are small numbers cast to handles, so the test compares integers, and a null
    // handle can be a valid cursor.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cursors.m_hDeny), 18u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cursors.m_hDrag), 10u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cursors.m_hCross), 5u);
    EXPECT_EQ(cursors.m_hColumnSizing, CursorManager::s_hStdCursors[CursorManager::eSC_SIZE_WE]);
    EXPECT_FALSE(CursorManager::isThemeCursor(cursors.m_hColumnSizing));
    EXPECT_EQ(DragDropManager::s_hDefaultDragCursor, cursors.m_hDrag);
    EXPECT_EQ(DragDropManager::s_hDefaultDenyCursor, cursors.m_hDeny);
    cursors.deInit();
    CursorManager::deInit();
}

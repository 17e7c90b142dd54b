// The simple list in a form of a headless window with a picture font (10-pixel glyphs, 7 high):
// rows and selection, sorting, geometry, records, drawing at chosen pixels, and the mouse
// gestures with their event order; the in-place editor is a double registered as the factory.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "ListTestSupport.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Lists/InPlaceEditor_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/DragDropData.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::ListControl;

namespace
{

// Drives one list control with fixed geometry and compares what it reports, stores and draws with
// literal values. Mouse helpers send events through the window's form manager, the list turns them
// into rows and columns, and the listener writes each list event it hears as a short string that
// the tests compare in order. Most tests therefore clear that log just before the step they check.
// Editing runs through the double below, which the list obtains from a process-wide factory and
// the tests reach through a static pointer. Geometry, drawing and record tests call the list
// directly.
class LcEditor : public QV::KGL::Control, public QV::KGL::InPlaceEditor
{
public:
    QV::KGL::Control& getControl() override { return *this; }
    void setEditText(const std::string& text) override { m_strText = text; }
    std::string getEditText() const override { return m_strText; }
    bool startEditing(Point) override
    {
        // Editing starts only when the control already has a non-empty rectangle, so the list must
        // place the editor before it calls this.
        m_bEditing = !getRect().isEmpty();
        return m_bEditing;
    }
    bool isEditing() const override { return m_bEditing; }
    // The user commits: the value, then the end of the edit.
    void commit(const std::string& text)
    {
        // The text is stored before the first event because a listener reads it back with
        // getEditText(). During the value event isEditing() is still true; it turns false before
        // the end event, so a listener asking then sees a finished edit.
        m_strText = text;
        QV::KGL::ControlEventData e;
        notifyListeners(QV::KGL::kControlEventValueChanged, &e, false);
        m_bEditing = false;
        notifyListeners(QV::KGL::kControlEventEditEnded, &e, false);
    }
    static QV::KGL::InPlaceEditor* create(uint32_t id, uint32_t, uint32_t)
    {
        auto* editor = new LcEditor();
        editor->setID(id);
        // Remembers the newest instance, because the list creates the editor itself and a test has
        // no other typed way to reach it.
        s_pLast = editor;
        return editor;
    }
    std::string m_strText;
    bool m_bEditing = false;
    // Non-owning and not reset between tests, so it is meaningful only after the current test's
    // list has created its editor.
    static inline LcEditor* s_pLast = nullptr;
};

// Records "event:row,column[h][i]".
class LcLog : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        // The range test comes before the cast below: events outside 100101 to 100112 need not
        // carry ListEventData, and reading a row from them would be undefined.
        if (eventID < 100101 || eventID > 100112)
            return false; // the control base's own events
        auto* e = static_cast<ListControl::ListEventData*>(data);
        // A press on row 1, column 0 becomes "100101:1,0"; a header click on column 0 becomes
        // "100112:-1,0h". A value of -1 means no row or no column.
        std::string entry = std::to_string(eventID) + ":" + std::to_string(e->m_iRow) + "," +
                            std::to_string(e->m_iColumn) + (e->m_bHeader ? "h" : "") + (e->m_bIcon ? "i" : "");
        m_events.push_back(entry);
        // The return value matters for 100104, where true accepts the drop at the reported row.
        // Other events are recorded and reported as not handled.
        return eventID == 100104 && m_bAccept;
    }
    std::vector<std::string> m_events;
    bool m_bAccept = true;
};

// The list sits at the origin of its form, so the same coordinates serve for clicks, hit tests and
// pixels. Columns 0 and 1 span x 3 to 53 and 56 to 96, with 3 pixels of spacing after each;
// changing a width or the font shifts nearly every number in the tests.
class ListControlTest : public ListWindowTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        openListWindow(0, Point(300, 200));
        // Installed before the list exists, so whenever the list asks for an editor it gets the
        // double.
        QV::KGL::InPlaceEditor::setFactory(&LcEditor::create);
        m_pList = new ListControl();
        m_pList->setID(5);
        m_pList->setPosition(Rect(0, 0, 200, 100)); // draw area (3, 3) to (197, 97) without bars
        m_pList->addEventListener(&m_listener);
        m_pForm->addControl(m_pList);
        m_pList->setListFontID(1);
        m_pList->setHeaderFontID(1);
        // Line height: 7 + borders 2 + spacing 2 = 11; rows start at 3 + 11 = 14.
        m_pList->m_columnWidths[0] = 50;
        m_pList->m_columnWidths[1] = 40;
        // The widths are written straight into public fields, so the layout is recalculated
        // explicitly before a test relies on it.
        m_pList->calcDrawArea();
    }
    void TearDown() override
    {
        ListWindowTest::TearDown();
        // The factory is static, so it is reset here to keep the double out of tests that run
        // later in the same process.
        QV::KGL::InPlaceEditor::setFactory(nullptr);
    }
    void rows(std::initializer_list<const char*> texts)
    {
        m_pList->clear();
        for (const char* t : texts)
            m_pList->setString(m_pList->addEntry(), 0, t);
    }
    std::vector<std::string> column0()
    {
        std::vector<std::string> out;
        for (int i = 0; i < m_pList->getNumEntries(); ++i)
            out.push_back(m_pList->getEntry(i)->m_texts[0]);
        return out;
    }
    // Action 1 is a press and 2 a release. A click is two calls, and tests that pass only the
    // press leave the button down on purpose. Going through the form manager rather than the list
    // exercises mouse capture as well.
    bool click(int x, int y, uint32_t action = 1, uint32_t modifiers = 0, uint32_t button = 1)
    {
        auto e = buttonAt(x, y, action, button, modifiers);
        return m_pWindow->getFormManager()->sendEvent(1000, &e);
    }
    bool moveTo(int x, int y, uint32_t modifiers = 0)
    {
        auto e = moveAt(x, y, modifiers);
        return m_pWindow->getFormManager()->sendEvent(1001, &e);
    }
    // A y inside the row, 4 pixels below its top: row 0 gives 18, row 1 gives 29 and row 2 gives
    // 40. It holds for an unscrolled list only.
    static int rowY(int row) { return 14 + row * 11 + 4; }
    QV::UIA::Picture& draw()
    {
        // Filled with opaque black first, so a pixel left from an earlier draw cannot satisfy a
        // check. onDraw is called directly, without waiting for a frame.
        fill(m_target, 300, 200, 0xFF000000);
        m_pList->onDraw(m_target);
        return m_target;
    }

    ListControl* m_pList = nullptr;
    LcLog m_listener;
    QV::UIA::Picture m_target;
};

} // namespace

// Covers the limits of row and column arguments, and the row indexes the list must correct when
// rows disappear.
TEST_F(ListControlTest, RowsCellsAndTheRowIndexesTheListKeeps)
{
    ListControl fresh;
    int w = 0;
    int h = 0;
    fresh.getTotalSize(w, h);
    EXPECT_EQ(fresh.getLineWidth(), 0);
    // With no rows the total height is still one line, the header's.
    EXPECT_EQ(h, fresh.getLineHeight());

    EXPECT_EQ(m_pList->addEntry(), 0);
    m_pList->resize(3);
    EXPECT_EQ(m_pList->addEntry(), 3);
    // A negative count is treated as zero and empties the list.
    m_pList->resize(-5);
    EXPECT_EQ(m_pList->getNumEntries(), 0);
    m_pList->resize(4);
    // Valid columns are 0 to 47, so these are the nearest values outside each end; a refused write
    // returns false.
    for (int column : {-1, 48})
        EXPECT_FALSE(m_pList->setString(0, column, "x"));
    EXPECT_FALSE(m_pList->setString(4, 0, "x"));
    EXPECT_TRUE(m_pList->setString(0, 0, "text", "key"));
    // A null text or key clears the stored string and still counts as success.
    EXPECT_TRUE(m_pList->setString(0, 0, nullptr, nullptr));
    EXPECT_EQ(m_pList->getEntry(0)->m_texts[0], "");
    EXPECT_EQ(m_pList->getEntry(0)->m_sortKeys[0], "");
    EXPECT_TRUE(m_pList->setUserData(2, 77));
    EXPECT_EQ(m_pList->findFromUserData(77), 2);
    EXPECT_EQ(m_pList->getListIndex(m_pList->getEntry(2)), 2);

    // Removing a row before the anchor moves the anchor along with its row; removing the anchor
    // row forgets it; clearing forgets the drop rows too.
    m_pList->setSelection(2, true, false, false);
    // The anchor was row 2. Removing row 0 shifts it to 1, and the user data 77 proves that it is
    // still the same row.
    m_pList->removeEntry(0);
    EXPECT_EQ(m_pList->getAnchorRow(), 1);
    EXPECT_EQ(m_pList->getEntry(1)->m_iUserData, 77);
    m_pList->removeEntry(1);
    EXPECT_EQ(m_pList->getAnchorRow(), -1);
    m_pList->setSelection(1, true, false, false);
    m_pList->clear();
    EXPECT_EQ(m_pList->getAnchorRow(), -1);
}

// Mode 0 refuses selection, mode 2 allows several rows, and the default keeps one row at a time.
// The third argument of setSelection decides whether listeners are told.
TEST_F(ListControlTest, SelectionModesAndTheirEvents)
{
    rows({"a", "b", "c", "d", "e", "f"});
    m_pList->setSelection(2, true, true, false);
    m_listener.m_events.clear();
    m_pList->setSelection(5, true, true, false);
    // The old row is reported as deselected before the new one is reported as selected.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100107:2,-1", "100106:5,-1"}));
    EXPECT_EQ(m_pList->getSelectedEntry(), 5);

    m_pList->m_iSelectionMode = 0;
    m_pList->clearSelection(false);
    m_listener.m_events.clear();
    m_pList->setSelection(1, true, true, false);
    EXPECT_TRUE(m_listener.m_events.empty());
    EXPECT_EQ(m_pList->getSelectedEntry(), -1);

    m_pList->m_iSelectionMode = 2;
    m_pList->setSelection(4, true, false, false);
    m_pList->setSelection(1, true, false, false);
    // With several rows selected there is no single answer, so -1 comes back here too; callers in
    // mode 2 need getSelectedEntrys().
    EXPECT_EQ(m_pList->getSelectedEntry(), -1);
    std::vector<ListControl::Entry*> selected;
    m_pList->getSelectedEntrys(selected);
    ASSERT_EQ(selected.size(), 2u);
    // Row 1 comes first in the result although it was selected after row 4. The order of selection
    // is kept in m_iSelectionOrder, where row 1 has 2.
    EXPECT_EQ(selected[0], m_pList->getEntry(1));
    EXPECT_EQ(m_pList->getEntry(1)->m_iSelectionOrder, 2);
    m_listener.m_events.clear();
    m_pList->clearSelection(true);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100107:1,-1", "100107:4,-1"}));
    m_pList->setSelection(3, true, false, false);
    // Clearing the selection restarts the numbering at 1.
    EXPECT_EQ(m_pList->getEntry(3)->m_iSelectionOrder, 1);
}

TEST_F(ListControlTest, SortIsStableByTheKeysAndCarriesTheAnchorAlong)
{
    struct Case
    {
        std::vector<const char*> in;
        int direction;
        std::vector<std::string> out;
    };
    // "A" and "a" compare equal, so they keep their input order in both directions; descending is
    // not a reversed ascending result. Direction 0 leaves the rows alone. "abc" stays before "ab",
    // which shows that a text and its own prefix also count as equal.
    for (const Case& c : {Case{{"b", "A", "a"}, 1, {"A", "a", "b"}}, Case{{"b", "A", "a"}, -1, {"b", "A", "a"}},
                          Case{{"A", "b", "a"}, -1, {"b", "A", "a"}}, Case{{"b", "A", "a"}, 0, {"b", "A", "a"}},
                          Case{{"abc", "ab"}, 1, {"abc", "ab"}}, Case{{"c", "b", "a", "b"}, 1, {"a", "b", "b", "c"}}})
    {
        m_pList->clear();
        for (const char* t : c.in)
            m_pList->setString(m_pList->addEntry(), 0, t);
        m_pList->m_sortDirections[0] = c.direction;
        m_pList->sortByColumn(0);
        EXPECT_EQ(column0(), c.out) << c.in.size() << " " << c.direction;
    }
    // Keys compare bytes when both rows have one; the texts otherwise.
    m_pList->clear();
    m_pList->m_sortDirections[0] = 1;
    m_pList->setString(m_pList->addEntry(), 0, "two", "2");
    m_pList->setString(m_pList->addEntry(), 0, "ten", "10");
    m_pList->setString(m_pList->addEntry(), 0, "a");
    m_pList->sortByColumn(0);
    // "10" sorts before "2" because keys are compared as bytes, not as numbers. The row without a
    // key is compared by text with both others.
    EXPECT_EQ(column0(), (std::vector<std::string>{"a", "ten", "two"}));

    // The anchor follows its row through the sort.
    rows({"d", "c", "b", "a"});
    m_pList->setSelection(0, true, false, false);
    // The ascending direction set earlier survives the clear() inside rows(), so "d" moves from
    // row 0 to row 3.
    m_pList->sortByColumn(0);
    EXPECT_EQ(m_pList->getAnchorRow(), 3);
    EXPECT_TRUE(m_pList->getEntry(3)->m_bSelected);

    // A large list sorts quickly and stays stable for equal keys.
    m_pList->clear();
    for (int i = 0; i < 20000; ++i)
    {
        const int row = m_pList->addEntry();
        // Even numbers get "x" and odd ones "y", so after a stable sort rows 0 to 9999 hold 0, 2,
        // 4 and so on, and row 10000 starts the odd ones with 1.
        m_pList->setString(row, 0, (i % 2 == 0) ? "x" : "y");
        m_pList->setUserData(row, i);
    }
    m_pList->sortByColumn(0);
    EXPECT_EQ(m_pList->getEntry(0)->m_iUserData, 0);
    EXPECT_EQ(m_pList->getEntry(1)->m_iUserData, 2);
    EXPECT_EQ(m_pList->getEntry(10000)->m_iUserData, 1);
}

TEST_F(ListControlTest, GeometryVisibleRowsAndScrollToView)
{
    EXPECT_EQ(m_pList->getLineHeight(), 11);
    EXPECT_EQ(m_pList->getLineWidth(), 96);
    m_pList->resize(30);
    m_pList->calcDrawArea();
    // Column 1 starts after 50 pixels of width and 3 of spacing; row 2 starts two lines down. The
    // cell is 9 high, the line height of 11 less the 2 of line spacing.
    EXPECT_EQ(m_pList->getCellPos(2, 1), Rect(3 + 53, 14 + 22, 3 + 53 + 40, 14 + 22 + 9));
    // The draw area is 94 pixels high, which holds 8 whole lines, and the header takes one,
    // leaving 7.
    EXPECT_EQ(m_pList->getNumEntriesVisible(), 94 / 11 - 1);
    m_pList->setScrollOffset(Point(0, -25));
    // Scroll offsets are negative when the content moves up: 25 pixels hide two full rows of 11
    // and part of the third, which counts as the top one.
    EXPECT_EQ(m_pList->getTopEntryVisible(), 2);
    m_pList->setScrollOffset(Point(0, 0));
    // Aspects left over from the setup are cleared, so the check below shows that scrolling to an
    // already visible row requests no redraw.
    m_pList->resetInvalidAspects();
    m_pList->scrollToView(0, 0, false);
    EXPECT_EQ(m_pList->getScrollOffset().y, 0);
    EXPECT_EQ(m_pList->getInvalidAspects(), 0u);
    m_pList->scrollToView(20, 0, false);
    // The row's line ends at the view's bottom: 83 - 220 - 11.
    EXPECT_EQ(m_pList->getScrollOffset().y, 83 - 220 - 11);
    m_pList->scrollToView(20, 0, true);
    // Centring puts the row's top at half the 83-pixel view, rounded down to 41.
    EXPECT_EQ(m_pList->getScrollOffset().y, 41 - 220);
}

TEST_F(ListControlTest, FittedTextsEndInATildeAtCharacterBoundaries)
{
    const QV::KGL::Font* font = m_pList->getListItem().getFont();
    ASSERT_NE(font, nullptr);
    std::array<char, 256> buffer{};
    struct Case
    {
        std::string text;
        int room;
        std::string fitted;
    };
    // At 59 pixels the six glyphs need 60, so the text is cut and the tilde must fit too: four
    // letters and the tilde take 50. At 3 pixels the tilde is returned although it is wider than
    // the room. An empty text stays empty, even with no room.
    for (const Case& c : {Case{"abcdef", 60, "abcdef"}, Case{"abcdef", 59, "abcd~"}, Case{"abcdef", 25, "a~"},
                          Case{"abcdef", 3, "~"}, Case{"", 0, ""}})
        EXPECT_EQ(std::string(ListControl::fitText(font, c.text.c_str(), c.room, buffer)), c.fitted) << c.room;
    // A 300-byte text is taken from its first 255 bytes.
    const std::string longText(300, 'x');
    // Without a font nothing is measured, so only the buffer limits the length: 255 bytes and the
    // terminator.
    EXPECT_EQ(std::strlen(ListControl::fitText(nullptr, longText.c_str(), 0, buffer)), 255u);
    // Multi-byte characters are kept or dropped whole.
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string fitted = ListControl::fitText(font, accents.c_str(), 35, buffer);
    ASSERT_GE(fitted.size(), 1u);
    EXPECT_EQ(fitted.back(), '~');
    // Each accented character takes two bytes, so an odd count before the tilde would mean that
    // one was split.
    EXPECT_EQ((fitted.size() - 1) % 2, 0u) << fitted;
    const std::string cut(254, 'a');
    const std::string boundary = cut + "\xC3\xA9" + "z";
    // The two-byte character would occupy bytes 255 and 256, and only its first half fits. The cut
    // therefore falls back to 254 bytes.
    EXPECT_EQ(std::strlen(ListControl::fitText(nullptr, boundary.c_str(), 0, buffer)), 254u);
}

TEST_F(ListControlTest, DrawsHeaderCellsIconsSelectionGridAndDropMarker)
{
    m_pList->m_columnTitles[0] = "Name";
    rows({"A", "B", "C"});
    m_pList->m_bGridLines = true;
    m_pList->setSelection(1, true, false, false);
    // An opaque colour, so the pixel under the fill equals it exactly with no blending to work
    // out.
    m_pList->m_uSelectionColor = 0xFF0000F0;
    // The reference is to m_target itself, so later draw() calls change what p reads without a new
    // assignment.
    QV::UIA::Picture& p = draw();
    // The picture font puts the character code in the blue channel, so a single pixel tells which
    // letter was drawn: 0x4E is "N".
    EXPECT_EQ(p.getPixel(3 + 1 + 1, 3 + 1 + 1), 0xFF00004Eu); // "N" in the header
    EXPECT_EQ(p.getPixel(3 + 2, 14 + 2), 0xFF000041u);        // "A" in row 0
    EXPECT_EQ(p.getPixel(3 + 52, 14 + 2), 0xFF808080u);       // the grid gap after column 0
    // Row 0's cell ends at y 23 and row 1 starts at 25, so this pixel lies in the line spacing.
    EXPECT_EQ(p.getPixel(3 + 20, 14 + 9), 0xFF808080u);       // the grid line under row 0
    EXPECT_EQ(p.getPixel(3 + 30, 25 + 2), 0xFF0000F0u);       // the selected row's fill over the cells
    EXPECT_EQ(p.getPixel(3 + 2, 25 + 2), 0xFF0000F0u);       // ... and over its text
    // Painted under the cells, the fill leaves the row's text on top, in the text's own colour.
    m_pList->m_bFillUnderCells = true;
    draw();
    EXPECT_EQ(p.getPixel(3 + 2, 25 + 2), 0xFF000042u); // "B"
    m_pList->m_bFillUnderCells = false;

    // The drop marker: a 3-pixel bar over the row under the pointer, once a listener accepted.
    m_pList->m_bDropTarget = true;
    QV::UIA::DragDropRequestEventData over;
    over.m_iX = 20;
    over.m_iY = rowY(2);
    EXPECT_TRUE(m_pList->sendEvent(1300, &over));
    EXPECT_EQ(m_pList->getShownDropRow(), 2);
    draw();
    // Row 2 starts at y 36, so the bar covers 36 to 38 and y 40 is below it. Comparing two pixels
    // of the same column avoids depending on the marker's colour.
    EXPECT_NE(p.getPixel(3 + 60, 36), p.getPixel(3 + 60, 40));
    m_listener.m_bAccept = false;
    over.m_iY = 90; // outside the rows: row -1
    m_pList->sendEvent(1300, &over);
    // The marker needs an accepting listener and a row. Here both are lacking, yet the listener is
    // still asked, with row -1.
    EXPECT_EQ(m_pList->getShownDropRow(), -1);
    EXPECT_EQ(m_listener.m_events.back(), "100104:-1,-1");
}

// A click must resolve to the cell whose pixels are under it, so these points lie on the edges of
// the drawn columns.
TEST_F(ListControlTest, HitTestAgreesWithDrawing)
{
    rows({"A", "B"});
    int column = -1;
    bool icon = false;
    bool header = false;
    // Column 1 is drawn from 3 + 50 + 3: its first pixel hits it, the spacing before it hits none.
    EXPECT_EQ(m_pList->findFromClick(Point(56, rowY(0)), column, icon, header), 0);
    EXPECT_EQ(column, 1);
    // In the spacing between columns the row is -1 as well, even though y is inside row 0.
    EXPECT_EQ(m_pList->findFromClick(Point(54, rowY(0)), column, icon, header), -1);
    EXPECT_EQ(m_pList->findFromClick(Point(95, rowY(1)), column, icon, header), 1);
    EXPECT_EQ(column, 1);
    // A header hit also returns -1 as the row; the header flag is what tells it from a miss.
    EXPECT_EQ(m_pList->findFromClick(Point(20, 5), column, icon, header), -1);
    EXPECT_TRUE(header);
    EXPECT_EQ(column, 0);
    // The split zone reaches a little past both sides of the 3-pixel gap at 53 to 55, so x 52 and
    // 56 still grab it and 57 does not.
    EXPECT_EQ(m_pList->findHeaderSplit(Point(52, 5)), 0);
    EXPECT_EQ(m_pList->findHeaderSplit(Point(56, 5)), 0);
    EXPECT_EQ(m_pList->findHeaderSplit(Point(57, 5)), -1);
}

// Listeners may depend on the order of these events, so whole sequences are compared rather than
// single entries.
TEST_F(ListControlTest, MouseGesturesSendTheirEventsInOrder)
{
    rows({"A", "B", "C", "D"});
    // Single selection: press an unselected row, release, press it again.
    click(20, rowY(1));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:1,0", "100106:1,-1"}));
    m_listener.m_events.clear();
    click(20, rowY(1), 2);
    click(20, rowY(1));
    // The first 100101 belongs to the release and the second to the new press; pressing a row that
    // is already selected adds 100108 instead of another selection event.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:1,0", "100101:1,0", "100108:1,0"}));
    // Shift does nothing in single selection.
    m_listener.m_events.clear();
    click(20, rowY(3), 1, QV::UIA::kModShift);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:3,0", "100107:1,-1", "100106:3,-1"}));

    // Header click sorts descending first, then ascending.
    m_listener.m_events.clear();
    click(20, 5);
    EXPECT_EQ(column0(), (std::vector<std::string>{"D", "C", "B", "A"}));
    // The sort happens on the press, without waiting for a release.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:-1,0h", "100112:-1,0h"}));
    click(20, 5);
    EXPECT_EQ(column0(), (std::vector<std::string>{"A", "B", "C", "D"}));

    // Multiple selection: Shift range from the anchor, Command toggles, Shift+Command toggles the end.
    m_pList->m_iSelectionMode = 2;
    m_pList->clearSelection(false);
    click(20, rowY(0));
    click(20, rowY(0), 2);
    click(20, rowY(2), 1, QV::UIA::kModShift);
    std::vector<ListControl::Entry*> selected;
    m_pList->getSelectedEntrys(selected);
    EXPECT_EQ(selected.size(), 3u);
    // A Shift click moves the anchor to the pressed row, so the next range would start at row 2
    // and not at row 0.
    EXPECT_EQ(m_pList->getAnchorRow(), 2);
    click(20, rowY(1), 1, QV::UIA::kModCommand);
    EXPECT_FALSE(m_pList->getEntry(1)->m_bSelected);
    click(20, rowY(3), 1, QV::UIA::kModShift | QV::UIA::kModCommand);
    EXPECT_TRUE(m_pList->getEntry(2)->m_bSelected);
    EXPECT_FALSE(m_pList->getEntry(3)->m_bSelected);
    // Pressing one of several selected rows keeps them; the release leaves only it.
    m_pList->setSelection(1, true, false, false);
    m_listener.m_events.clear();
    click(20, rowY(1));
    EXPECT_TRUE(m_pList->getEntry(0)->m_bSelected);
    click(20, rowY(1), 2);
    // The press sends no deselection, which leaves the whole group available for a drag. Rows 0
    // and 2 are dropped only when the button comes up without one.
    EXPECT_EQ(m_listener.m_events,
              (std::vector<std::string>{"100101:1,0", "100108:1,0", "100101:1,0", "100107:0,-1", "100107:2,-1"}));
}

TEST_F(ListControlTest, SplitDragRubberBandAndDragStart)
{
    rows({"A", "B", "C", "D", "E"});
    m_pList->m_minColumnWidths[0] = 30;
    // x 52 lies in the split zone of column 0, so this press starts a resize rather than a header
    // click that would sort.
    EXPECT_TRUE(click(52, 5));
    EXPECT_EQ(m_pList->getResizedColumn(), 0);
    m_listener.m_events.clear();
    moveTo(62, 5);
    // The width follows the distance from the press: 50 plus 62 less 52 is 60. Moving to x 2 would
    // give 0, so the minimum of 30 applies.
    EXPECT_EQ(m_pList->m_columnWidths[0], 60);
    moveTo(2, 5);
    EXPECT_EQ(m_pList->m_columnWidths[0], 30); // the minimum
    click(2, 5, 2);
    // One event per move and none for the release, although the second move was clamped.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100111:-1,0", "100111:-1,0"}));
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);

    // A rubber band from empty space in multiple selection.
    m_pList->m_columnWidths[0] = 50;
    m_pList->m_iSelectionMode = 2;
    m_pList->setSelection(4, true, false, false);
    m_listener.m_events.clear();
    // x 150 is right of the last column, so the press hits no cell even though y is level with row
    // 0.
    click(150, rowY(0));
    EXPECT_TRUE(m_pList->isRubberBandActive());
    moveTo(20, rowY(1));
    // Clearing the old selection is reported once with row -1, not once for row 4. The band then
    // reports each row it reaches.
    EXPECT_EQ(m_listener.m_events,
              (std::vector<std::string>{"100101:-1,-1", "100107:-1,-1", "100106:0,-1", "100106:1,-1"}));
    moveTo(20, rowY(0)); // shrinking deselects row 1 again
    EXPECT_FALSE(m_pList->getEntry(1)->m_bSelected);
    EXPECT_FALSE(m_pList->getEntry(4)->m_bSelected);
    m_listener.m_events.clear();
    click(20, rowY(0), 2);
    EXPECT_TRUE(m_listener.m_events.empty()); // no 100101 while the band runs
    EXPECT_FALSE(m_pList->isRubberBandActive());

    // A drag armed by a press on a row starts on the first move.
    m_pList->m_bDragSource = true;
    click(20, rowY(3));
    m_listener.m_events.clear();
    // Five pixels are enough here to start the drag. The event names no row or column, so a
    // listener must take the dragged rows from the selection.
    moveTo(25, rowY(3));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100102:-1,-1"}));
    click(25, rowY(3), 2);
}

TEST_F(ListControlTest, InPlaceEditingCommitsThroughTheEditor)
{
    rows({"A", "B"});
    m_pList->m_editableColumns[1] = 1;
    m_pList->setString(0, 1, "old", "k");
    ASSERT_NE(m_pList->getEditor(), nullptr);
    // This first press only selects row 0. Editing begins with a press on an editable cell of a
    // row that is already selected, so the release and second press below are needed.
    click(70, rowY(0));
    click(70, rowY(0), 2);
    m_listener.m_events.clear();
    EXPECT_TRUE(click(70, rowY(0))); // the selected row's editable cell
    EXPECT_TRUE(m_pList->isInEditMode());
    // The editor fills the cell from (56, 14) to (96, 23) less a border of 1 pixel on each side.
    EXPECT_EQ(LcEditor::s_pLast->getRect(), Rect(57, 15, 95, 22));
    EXPECT_EQ(LcEditor::s_pLast->m_strText, "old");
    // While editing the wheel does not scroll, and a press in the edited cell keeps the editor.
    QV::UIA::MouseWheelEventData wheel;
    wheel.m_iDelta = -1;
    EXPECT_TRUE(m_pList->sendEvent(1002, &wheel));
    LcEditor::s_pLast->commit("new");
    EXPECT_FALSE(m_pList->isInEditMode());
    EXPECT_EQ(m_pList->getEntry(0)->m_texts[1], "new");
    // The old key "k" belonged to the old text. Keeping it would make the column sort by a value
    // no longer shown.
    EXPECT_EQ(m_pList->getEntry(0)->m_sortKeys[1], "");
    EXPECT_EQ(m_listener.m_events.back(), "100109:0,1");
    m_listener.m_events.clear();
    m_pList->cancelEditMode();
    // Cancelling with no edit running still sends its event, with -1 for both row and column.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100110:-1,-1"}));

    // A press on another cell closes the editor with the commit event first.
    EXPECT_TRUE(m_pList->startEditMode(0, 1));
    m_listener.m_events.clear();
    // The event for the edited cell comes before those of the press, so a listener sees the edit
    // closed before the selection changes.
    click(20, rowY(1));
    EXPECT_FALSE(m_pList->isInEditMode());
    EXPECT_EQ(m_listener.m_events.front(), "100109:0,1");
    // Sorting while editing keeps the edited cell on its row.
    EXPECT_TRUE(m_pList->startEditMode(0, 1));
    m_pList->m_sortDirections[0] = -1;
    m_pList->sortByColumn(0);
    // Descending order puts "B" first, so row "A" with the open editor moves from 0 to 1 and the
    // edited row index must follow.
    EXPECT_EQ(m_pList->getEditedRow(), 1);
}

// Newer records must survive a round trip byte for byte, while older ones must load with defaults
// for the fields they lack.
TEST_F(ListControlTest, RecordsOfEveryVersionReadAndWriteBack)
{
    ListControl source;
    source.m_iSelectionMode = 2;
    source.m_iColumnSpacing = 5;
    source.m_bGridLines = true;
    source.m_uIcon2PictureID = 41;
    source.m_bFillUnderCells = true;
    source.setHeaderColor(0xFF102030);
    WriteStream out;
    ASSERT_TRUE(source.write(out.get()));
    const std::string v9 = out.bytes();
    ListControl copy;
    ReadStream in(v9);
    ASSERT_TRUE(copy.read(in.get()));
    WriteStream again;
    ASSERT_TRUE(copy.write(again.get()));
    // Comparing the bytes also covers fields that have no check of their own below, as long as
    // they differ from their defaults in the source.
    EXPECT_EQ(again.bytes(), v9);
    EXPECT_TRUE(copy.m_bFillUnderCells);
    EXPECT_EQ(copy.getHeaderColor(), 0xFF102030u);

    // The part that precedes the list's own version number. Each case copies it, so appending to
    // one record does not affect the next.
    Bytes base;
    base.u32(6).s32(0).s32(0).s32(100).s32(50).u8(0).u32(0).u32(3);
    auto header = [](Bytes& b) -> Bytes& { return textPanel(b, 1, 0xFF445566, 0, 7, "h"); };
    // Version 4: header, list text (font 9, centred), selection mode and both spacings only.
    Bytes v4(base);
    v4.u32(4);
    // The text "dropped" must be read to keep the following numbers aligned, but it is not kept,
    // as the empty list text below shows.
    header(v4).u32(1).ref(9).u32(1).u32(1).str("dropped").s32(0).s32(6).s32(4);
    ListControl four;
    ReadStream r4(v4.str());
    ASSERT_TRUE(four.read(r4.get()));
    EXPECT_EQ(four.getHeaderColor(), 0xFF445566u);
    EXPECT_EQ(four.getListFontID(), 9u);
    EXPECT_EQ(four.getListHorzAlignment(), QV::KGL::eAlignCenter);
    EXPECT_EQ(four.getListText(), "");
    EXPECT_EQ(four.m_iSelectionMode, 0);
    EXPECT_EQ(four.m_iColumnSpacing, 6);
    EXPECT_EQ(four.m_iLineSpacing, 4);
    // Version 4 stores no colours, so this is the default: white at about half opacity.
    EXPECT_EQ(four.m_uSelectionColor, 0x80FFFFFFu);
    EXPECT_TRUE(four.m_bSortOnHeaderClick);

    // Version 7 carries the unread word, icon spacing and icons, but no sort or fill flags.
    Bytes v7(base);
    v7.u32(7);
    header(v7);
    textPanel(v7, 0, 0, 0, 0, "").s32(1).s32(3).s32(2).s32(4);
    // The word 0xDEAD has to be skipped. Without that, every later field would shift and the
    // rubber band colour would read 0xDEAD instead of 0xFF000005.
    v7.u32(0xFF000001).u32(0xFF000002).u32(0xFF000003).u32(0xFF000004).u32(0xDEAD).u32(0xFF000005).u8(1);
    v7.u32(0xFF000006).u32(40).u32(41);
    ListControl seven;
    ReadStream r7(v7.str());
    ASSERT_TRUE(seven.read(r7.get()));
    EXPECT_EQ(seven.m_iIconSpacing, 4);
    EXPECT_EQ(seven.m_uRubberBandColor, 0xFF000005u);
    EXPECT_EQ(seven.m_uGridColor, 0xFF000006u);
    EXPECT_EQ(seven.m_uIcon1PictureID, 40u);
    EXPECT_EQ(seven.getForegroundColor(), 0xFF000002u);

    // Version 1 needs nothing after its number, and versions 0 and 10 mark the first refused
    // values on either side of the accepted range.
    ReadStream r1(Bytes(base).u32(1).str());
    EXPECT_TRUE(ListControl().read(r1.get()));
    ReadStream r0(Bytes(base).u32(0).str());
    EXPECT_FALSE(ListControl().read(r0.get()));
    ReadStream r10(Bytes(base).u32(10).str());
    EXPECT_FALSE(ListControl().read(r10.get()));
}

TEST_F(ListControlTest, ListAndTreeRegisterTheirClassIDs)
{
    ListControl::doRegister();
    QV::KGL::TreeControl::doRegister();
    // Objects are created by a string that saved data can carry, so these names must stay as they
    // are even if the classes are renamed.
    std::unique_ptr<QV::KGL::Control> list(QV::KGL::Control::createObject("List"));
    std::unique_ptr<QV::KGL::Control> tree(QV::KGL::Control::createObject("Tree View"));
    EXPECT_NE(dynamic_cast<ListControl*>(list.get()), nullptr);
    EXPECT_NE(dynamic_cast<QV::KGL::TreeControl*>(tree.get()), nullptr);
    EXPECT_EQ(tree->getObjectClassID(), "Tree View");
    // The registry is shared by the whole process, so it is emptied to keep this test's
    // registrations from reaching others.
    QV::KGL::Control::unregisterAllControlClasses();
}

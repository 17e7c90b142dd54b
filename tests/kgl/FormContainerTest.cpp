#include "FormContainerSupport.h"
#include "KglTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::Form;
using Log = std::vector<std::string>;

namespace
{

class FormContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::Region::init(); }
    void TearDown() override { QV::GP::Region::deInit(); }
    Log log;
};

} // namespace

TEST_F(FormContainerTest, StacksFormsKeepsSlotsInStepAndRemovesInOrder)
{
    PlainContainer c;
    LogForm a("a", &log, Point(40, 30)), b("b", &log, Point(50, 20)), h("h", &log, Point(10, 10));
    EXPECT_EQ(c.addForm(&h, false), 1u);
    EXPECT_EQ(c.getSize(), Point(0, 0)); // all hidden
    c.addForm(&a, true);
    EXPECT_EQ(c.getFormLayout(&a)->m_rect, Rect(0, 0, 40, 30)); // the hidden form does not count
    c.addForm(&b, true);
    EXPECT_EQ(c.getFormLayout(&b)->m_rect, Rect(0, 30, 50, 50));
    EXPECT_EQ(c.getSize(), Point(50, 50));
    EXPECT_EQ(a.getFormContainer(), &c);

    c.resizeForm(&b, 60, 25);
    EXPECT_EQ(c.getFormLayout(&b)->m_rect, Rect(0, 30, 60, 55));
    EXPECT_EQ(b.getVisibleSize(), Point(60, 25));
    b.resize(Point(70, 10)); // the form changes alone and tells its container
    c.onFormChanged(b);
    EXPECT_EQ(c.getFormLayout(&b)->m_rect, Rect(0, 30, 70, 40));

    c.removeForm(&a);
    EXPECT_EQ(c.getFormCount(), 2u);
    EXPECT_EQ(c.getFormAtIndex(0), &h);
    EXPECT_EQ(c.getFormAtIndex(1), &b);
    EXPECT_FALSE(a.isVisible());
    c.resetForms(); // not owned: the forms live on
    EXPECT_EQ(c.getFormCount(), 0u);
    EXPECT_EQ(b.getVisibleSize(), Point(70, 10));

    // The table holds 128 forms and refuses more.
    std::vector<std::unique_ptr<LogForm>> many;
    for (int i = 0; i < 129; ++i)
    {
        many.push_back(std::make_unique<LogForm>("m", &log, Point(1, 1)));
        c.addForm(many.back().get(), Rect(0, 0, 1, 1), false);
    }
    EXPECT_EQ(c.getFormCount(), 128u);
    EXPECT_FALSE(c.containsForm(many.back().get()));
    c.resetForms();
}

TEST_F(FormContainerTest, MouseRoutingTranslatesTracksEnterLeaveAndCapture)
{
    PlainContainer c;
    LogForm a("a", &log, Point(40, 30)), b("b", &log, Point(40, 30));
    c.addForm(&a, true);
    c.addForm(&b, true);
    auto m = moveAt(5, 5);
    c.sendEvent(1001, &m);
    m = moveAt(10, 35);
    c.sendEvent(1001, &m);
    EXPECT_EQ(m.m_iY, 35); // the caller's point is restored
    EXPECT_EQ(log, (Log{"a:1003@5,5", "a:1001@5,5", "a:1004@10,35", "b:1003@10,5", "b:1001@10,5"}));

    // Edges: right and bottom lie outside; of two overlapping forms the earlier one is hit.
    EXPECT_EQ(c.getFormFromPoint(Point(40, 5)), nullptr);
    EXPECT_EQ(c.getFormFromPoint(Point(39, 29)), &a);
    c.setFormPosition(&b, Point(0, 20));
    EXPECT_EQ(c.getFormFromPoint(Point(5, 25)), &a);
    c.setFormPosition(&b, Point(0, 30));

    // A captured form gets moves far outside it in its own coordinates; mouse-over stays.
    log.clear();
    EXPECT_TRUE(c.setMouseCapture(b));
    EXPECT_FALSE(c.setMouseCapture(b));
    m = moveAt(200, 2);
    c.sendEvent(1001, &m);
    EXPECT_EQ(log, (Log{"b:1001@200,-28"}));
    EXPECT_EQ(c.getMouseOverForm(), &b);
    EXPECT_TRUE(c.releaseMouseCapture());
    EXPECT_FALSE(c.releaseMouseCapture());
    auto press = buttonAt(100, 100, 1);
    EXPECT_FALSE(c.sendEvent(1000, &press)); // nobody there
}

TEST_F(FormContainerTest, KeysDragHintCaptureCancelAndOtherEvents)
{
    PlainContainer c;
    LogForm a("a", &log), b("b", &log);
    c.addForm(&a, true);
    c.addForm(&b, true);
    a.m_bHandles = true;
    QV::UIA::KeyDownEventData key;
    EXPECT_TRUE(c.sendEvent(1100, &key));
    EXPECT_EQ(log, (Log{"a:1100"}));
    log.clear();
    QV::UIA::EventData other;
    EXPECT_TRUE(c.sendEvent(5000, &other)); // outside the table's ranges: every visible form
    EXPECT_EQ(log, (Log{"a:5000", "b:5000"}));
    a.m_bHandles = false;

    log.clear();
    QV::UIA::DragDropRequestEventData drag;
    drag.m_iX = 3;
    drag.m_iY = 40;
    c.sendEvent(QV::KGL::kEventDragDropRequest, &drag);
    EXPECT_EQ(drag.m_iY, 40);
    EXPECT_FALSE(c.sendEvent(QV::KGL::kEventDragDrop, &drag));
    QV::KGL::HintRequestEventData hint;
    hint.m_iX = 3;
    hint.m_iY = 40;
    EXPECT_FALSE(c.sendEvent(QV::KGL::kEventHintRequest, &hint)); // no mouse-over form yet
    auto m = moveAt(3, 40);
    c.sendEvent(1001, &m);
    b.m_strHint = "tip";
    EXPECT_TRUE(c.sendEvent(QV::KGL::kEventHintRequest, &hint));
    EXPECT_EQ(hint.m_strText, "tip");
    EXPECT_EQ(log, (Log{"b:1300@3,10", "b:1003@3,10", "b:1001@3,10", "b:100003@3,10"}));

    log.clear();
    c.setMouseCapture(a);
    EXPECT_TRUE(c.sendEvent(QV::KGL::kEventCaptureLost, nullptr));
    EXPECT_EQ(c.getMouseCaptureForm(), nullptr);
    EXPECT_EQ(log, (Log{"a:100001", "b:100001"}));

    // A frame tick that arrives while the previous one is being delivered is dropped.
    log.clear();
    a.m_bLogTicks = true;
    int nested = 0;
    a.m_onEvent = [&](uint32_t id)
    {
        if (id == 2 && nested++ == 0)
            c.sendEvent(2, nullptr);
        return false;
    };
    c.sendEvent(2, nullptr);
    EXPECT_EQ(log, (Log{"a:2"}));
}

// A form's handler that closes its own window: the container deletes the form while routing an
// event to or around it, and nothing reaches the deleted form afterwards.
TEST_F(FormContainerTest, FormsRemovedWhileTheirEventRunsAreNeverReachedAgain)
{
    PlainContainer c(true);
    auto* a = new LogForm("a", &log);
    auto* b = new LogForm("b", &log);
    auto* d = new LogForm("d", &log);
    c.addForm(a, true);
    c.addForm(b, true);
    c.addForm(d, true);
    auto m = moveAt(1, 1);
    c.sendEvent(1001, &m);
    c.setCursor(*a, nullptr);
    c.setMouseCapture(*a);
    c.releaseMouseCapture();
    // Leaving a: its handler removes a and b (the form being entered).
    a->m_onEvent = [&](uint32_t id)
    {
        if (id == QV::KGL::kEventMouseLeave)
        {
            c.removeForm(b);
            c.removeForm(a);
            return true;
        }
        return false;
    };
    log.clear();
    m = moveAt(1, 35);
    EXPECT_FALSE(c.sendEvent(1001, &m)); // b is gone; d is now at y 0 in the slot order
    EXPECT_EQ(log, (Log{"a:1004@1,35"}));
    EXPECT_EQ(c.getMouseOverForm(), nullptr);
    EXPECT_EQ(c.getCursorForm(), nullptr);
    EXPECT_EQ(c.getFormCount(), 1u);

    // A key handler that removes the next form: the walk skips it.
    auto* e = new LogForm("e", &log);
    c.addForm(e, true);
    d->m_onEvent = [&](uint32_t id)
    {
        if (id == 1100)
            c.removeForm(e);
        return false;
    };
    log.clear();
    QV::UIA::KeyDownEventData key;
    c.sendEvent(1100, &key);
    EXPECT_EQ(log, (Log{"d:1100"}));
}

#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/kgl/FormContainerSupport.h"
#include "tests/kgl/FormTestSupport.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::Control;
using QV::KGL::Form;
using QV::KGL::SubFormControl;
using QV::UIA::Picture;

namespace
{

std::vector<std::string> g_subFormLog;

Form* subFormMakeLogForm()
{
    return new LogForm("in", &g_subFormLog);
}

// A sub-form entry of a form resource: class, embedded form class and resource id.
Bytes& subFormEntry(Bytes& b, uint32_t id, Rect r, const std::string& formClass, uint32_t formID)
{
    b.u32(1).u32(id).str("SubForm").str("");
    control6(b, r.left(), r.top(), r.right(), r.bottom(), false, 0, 3);
    return b.u32(1).str(formClass).u32(formID);
}

// Form 100: 200x150 grey, a sub-form at (20,30)-(60,60) showing form 101 (80x40 red, with a blue
// face at (10,10)-(20,20)) through the logging form class; form 102: a sub-form without class or
// resource at (5,5)-(45,35).
class SubFormControlTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        g_subFormLog.clear();
        Control::addControlClass(&FaceControl::getClassID, &FaceControl::createControl);
        SubFormControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                 &QV::KGL::MultiSubFormControl::createControl);
        Form::addFormClass("SubLog", &subFormMakeLogForm);
        Bytes outer;
        outer.u32(5).panel(1, 0xFF404040, 0).s32(200).s32(150).u8(0).s32(1);
        subFormEntry(outer, 7, Rect(20, 30, 60, 60), "SubLog", 101);
        add("FRM ", 100, outer.str());
        Bytes inner;
        inner.u32(5).panel(1, 0xFFFF0000, 0).s32(80).s32(40).u8(0).s32(1);
        faceEntry(inner, 1, Rect(10, 10, 20, 20), 3, 1, 0xFF0000FF);
        add("FRM ", 101, inner.str());
        Bytes empty;
        empty.u32(5).panel(1, 0xFF404040, 0).s32(100).s32(100).u8(0).s32(1);
        subFormEntry(empty, 8, Rect(5, 5, 45, 35), "", 0);
        add("FRM ", 102, empty.str());
        Bytes holders; // form 103: a multi control at (10,10)-(310,60), a tab control at (0,70)-(100,110)
        holders.u32(5).panel(1, 0xFF404040, 0).s32(320).s32(120).u8(0).s32(2);
        holders.u32(1).u32(9).str("MultiSubForm").str("");
        control6(holders, 10, 10, 310, 60, false, 0, 3).u32(1).str("").u32(0);
        holders.u32(1).u32(10).str("Disqora.TabSubForm").str("");
        control6(holders, 0, 70, 100, 110, false, 0, 3).u32(1).str("").u32(0);
        add("FRM ", 103, holders.str());
        add("PM  ", 1, Bytes().u32(3).s32(0).str());
        add("FM  ", 1, Bytes().u32(3).s32(0).str());
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
    }
    void TearDown() override
    {
        m_resources.deInit();
        Control::unregisterAllControlClasses();
        Form::unregisterAllFormClasses();
        KglTest::TearDown();
    }
    std::unique_ptr<Form> build(uint32_t id)
    {
        auto form = std::make_unique<Form>();
        form->setResourceManager(&m_resources);
        EXPECT_TRUE(form->create(id));
        return form;
    }

    QV::KGL::ResourceManager m_resources;
};

TEST_F(SubFormControlTest, ResourceFormSetsTheSizeDrawsInPlaceAndTakesMovedEvents)
{
    auto outer = build(100);
    auto* sub = dynamic_cast<SubFormControl*>(outer->getControl(7));
    ASSERT_NE(sub, nullptr);
    Form* inner = sub->getEmbeddedForm();
    ASSERT_NE(dynamic_cast<LogForm*>(inner), nullptr);
    // The fixed-size form decides the control's size; the recorded corner stays.
    EXPECT_EQ(sub->getRect(), Rect(20, 30, 100, 70));
    EXPECT_EQ(inner->getFormContainer(), sub);
    EXPECT_TRUE(inner->isInitialized());
    EXPECT_FALSE(sub->isTransparent());

    Picture target;
    fill(target, 200, 150, 0);
    redraw(*outer, target);
    EXPECT_EQ(target.getPixel(19, 29), 0xFF404040u);
    EXPECT_EQ(target.getPixel(20, 30), 0xFFFF0000u);
    EXPECT_EQ(target.getPixel(99, 69), 0xFFFF0000u);
    EXPECT_EQ(target.getPixel(30, 40), 0xFF0000FFu); // the inner face at (10,10)
    EXPECT_EQ(target.getPixel(100, 70), 0xFF404040u);
    EXPECT_FALSE(target.isClipping());
    EXPECT_EQ(target.getOrigin(), Point(0, 0));

    // A change inside the embedded form is reported in the owning form's coordinates.
    fill(target, 200, 150, 0);
    static_cast<FaceControl*>(inner->getControl(1))->invalidate(0);
    QV::GP::Region region;
    ASSERT_TRUE(outer->getInvalidRegion(region, 0));
    EXPECT_EQ(region.getBounds(), Rect(30, 40, 40, 50));
    outer->resetInvalidRegion();

    // Mouse events reach the form moved by the corner; the caller's point is put back.
    g_subFormLog.clear();
    auto press = buttonAt(25, 37, 1);
    sub->onEvent(1001, &press);
    ASSERT_FALSE(g_subFormLog.empty());
    EXPECT_EQ(g_subFormLog.back(), "in:1001@5,7");
    EXPECT_EQ(press.m_iX, 25);
    EXPECT_EQ(press.m_iY, 37);
    QV::KGL::HintRequestEventData hint;
    hint.m_iX = 30;
    hint.m_iY = 31;
    sub->onEvent(QV::KGL::kEventHintRequest, &hint);
    EXPECT_EQ(g_subFormLog.back(), "in:100003@10,1");
    EXPECT_EQ(hint.m_iX, 30);
    // A drop is never passed on.
    g_subFormLog.clear();
    EXPECT_FALSE(sub->onEvent(QV::KGL::kEventDragDrop, nullptr));
    EXPECT_TRUE(g_subFormLog.empty());
    // Other events go through unchanged.
    sub->onEvent(777, nullptr);
    EXPECT_EQ(g_subFormLog.back(), "in:777");
}

TEST_F(SubFormControlTest, PlainFormTranslationsAndPositionFollowTheControl)
{
    auto outer = build(102);
    PlainContainer window;
    window.addForm(outer.get(), Rect(100, 200, 200, 300), true);
    auto* sub = dynamic_cast<SubFormControl*>(outer->getControl(8));
    ASSERT_NE(sub, nullptr);
    Form* inner = sub->getEmbeddedForm();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getSize(), Point(40, 30)); // an empty plain form of the control's size
    EXPECT_TRUE(inner->getControls().empty());
    EXPECT_EQ(sub->getParent(), &window);

    Point p(1, 2);
    sub->translatePointFormToContainer(*inner, p);
    EXPECT_EQ(p, Point(6, 7));
    sub->translatePointContainerToForm(*inner, p);
    EXPECT_EQ(p, Point(1, 2));
    sub->translatePointFormToWindow(*inner, p);
    EXPECT_EQ(p, Point(106, 207));
    Rect r(0, 0, 10, 10);
    sub->translateRectFormToScreen(*inner, r);
    EXPECT_EQ(r, Rect(105, 205, 115, 215));

    // The same rectangle leaves the form alone; another one resizes it.
    inner->resetInvalidRegion();
    sub->setPosition(sub->getRect());
    QV::GP::Region region;
    EXPECT_FALSE(inner->getInvalidRegion(region, 0));
    sub->setPosition(Rect(5, 5, 65, 25));
    EXPECT_EQ(inner->getSize(), Point(60, 20));
    EXPECT_EQ(sub->getRect(), Rect(5, 5, 65, 25));
    window.removeForm(outer.get());
}

TEST_F(SubFormControlTest, ResourceIDChangesRebuildTheFormAndRecordsRoundTrip)
{
    // Before init only the id changes; the same id does nothing.
    SubFormControl loose;
    loose.setFormResourceID(101);
    EXPECT_EQ(loose.getFormResourceID(), 101u);
    EXPECT_EQ(loose.getEmbeddedForm(), nullptr);

    auto outer = build(102);
    auto* sub = static_cast<SubFormControl*>(outer->getControl(8));
    Form* before = sub->getEmbeddedForm();
    sub->setFormResourceID(0);
    EXPECT_EQ(sub->getEmbeddedForm(), before);
    sub->setFormResourceID(101);
    ASSERT_NE(sub->getEmbeddedForm(), nullptr);
    EXPECT_EQ(sub->getFormCount(), 1u);
    EXPECT_EQ(sub->getFormAtIndex(0), sub->getEmbeddedForm());
    EXPECT_EQ(sub->getEmbeddedForm()->getControls().size(), 1u);
    EXPECT_EQ(sub->getRect(), Rect(5, 5, 85, 45));

    // The record: version 1, class, id; version 0 and newer versions are refused.
    Bytes base;
    control6(base, 1, 2, 3, 4, false, 0, 3);
    WriteStream out;
    SubFormControl written;
    written.setFormClass("Pane");
    written.setFormResourceID(42);
    ASSERT_TRUE(written.write(out.get()));
    SubFormControl back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    EXPECT_EQ(back.getFormClass(), "Pane");
    EXPECT_EQ(back.getFormResourceID(), 42u);
    for (uint32_t version : {0u, 2u})
    {
        ReadStream bad(Bytes(base).u32(version).str("").u32(1).str());
        EXPECT_FALSE(SubFormControl().read(bad.get())) << version;
    }
}

TEST_F(SubFormControlTest, MultiLaysOutPanelsInOrderAndGivesTheFormsBackOnReset)
{
    auto outer = build(103);
    auto* multi = dynamic_cast<QV::KGL::MultiSubFormControl*>(outer->getControl(9));
    ASSERT_NE(multi, nullptr);
    ASSERT_NE(multi->getEmbeddedForm(), nullptr);
    LogForm a("a", &g_subFormLog, Point(100, 20)), b("b", &g_subFormLog, Point(50, 20)),
        c("c", &g_subFormLog, Point(80, 20));
    multi->m_bHorizontal = true;
    multi->m_iGap = 4;
    for (Form* form : {static_cast<Form*>(&a), static_cast<Form*>(&b), static_cast<Form*>(&c)})
        EXPECT_EQ(multi->addForm(form, true), 1u);
    const auto& panels = multi->getPanels();
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0]->getID(), 1u);
    EXPECT_EQ(panels[0]->getRect(), Rect(0, 0, 100, 20));
    EXPECT_EQ(panels[1]->getRect().left(), 104);
    EXPECT_EQ(panels[2]->getRect().left(), 158);
    EXPECT_EQ(c.getFormContainer(), panels[2]);
    EXPECT_TRUE(c.isInitialized());
    multi->setFormVisible(&b, false);
    EXPECT_EQ(panels[2]->getRect().left(), 104);

    // A point in the window's form reaches the form of its panel.
    Point p(10 + 104 + 3, 10 + 5);
    multi->translatePointContainerToForm(c, p);
    EXPECT_EQ(p, Point(3, 5));
    // Mouse events reach the form of the panel under them, in its own coordinates.
    g_subFormLog.clear();
    auto press = buttonAt(10 + 104 + 7, 10 + 2, 1);
    outer->onEvent(1000, &press);
    ASSERT_FALSE(g_subFormLog.empty());
    EXPECT_EQ(g_subFormLog.front(), "c:1000@7,2");

    // 100, 154, then 238 in 160 pixels: two fit.
    multi->setPosition(Rect(10, 10, 170, 60));
    EXPECT_EQ(multi->testLayout({&a, &b, &c}), 2u);
    EXPECT_EQ(multi->testLayout({}), 0u);

    EXPECT_TRUE(multi->moveForm(&c, 0));
    EXPECT_EQ(multi->getPanels()[0]->getEmbeddedForm(), &c);
    EXPECT_TRUE(multi->moveForm(&c, -1));
    EXPECT_EQ(multi->getPanels()[2]->getEmbeddedForm(), &c);
    EXPECT_FALSE(multi->moveForm(multi->getEmbeddedForm(), 0));

    multi->reset();
    EXPECT_TRUE(multi->getPanels().empty());
    EXPECT_EQ(a.getFormContainer(), nullptr);
    EXPECT_TRUE(multi->getEmbeddedForm()->getControls().empty());
    multi->addForm(&a, true);
    EXPECT_EQ(multi->getPanels()[0]->getID(), 1u);
    outer.reset(); // the panels go with the control; the application's forms stay alive
    EXPECT_EQ(a.getFormContainer(), nullptr);
}

TEST_F(SubFormControlTest, TabShowsTheActivePageAndFallsBackWhenItIsRemoved)
{
    auto outer = build(103);
    auto* tab = dynamic_cast<QV::KGL::TabSubFormControl*>(outer->getControl(10));
    ASSERT_NE(tab, nullptr);
    Form* own = tab->getEmbeddedForm();
    ASSERT_NE(own, nullptr);
    LogForm one("one", &g_subFormLog, Point(10, 10)), two("two", &g_subFormLog, Point(10, 10));
    tab->addForm(&one, true);
    tab->addForm(&two, true);
    EXPECT_FALSE(one.isVisible()); // pages are always added hidden
    EXPECT_TRUE(tab->containsForm(&two));

    tab->activateForm(&two);
    EXPECT_EQ(tab->getEmbeddedForm(), &two);
    EXPECT_EQ(two.getSize(), Point(100, 40));
    g_subFormLog.clear();
    auto press = buttonAt(5, 75, 1);
    tab->onEvent(1000, &press);
    ASSERT_FALSE(g_subFormLog.empty());
    EXPECT_EQ(g_subFormLog.back(), "two:1000@5,5");

    // Removing the active page leaves the control on its own form, never on the removed page.
    tab->removeForm(&two);
    EXPECT_EQ(tab->getActiveForm(), nullptr);
    EXPECT_EQ(tab->getEmbeddedForm(), own);
    EXPECT_FALSE(tab->containsForm(&two));
    Picture target;
    fill(target, 320, 120, 0);
    redraw(*outer, target);
    tab->activateForm(&one);
    outer.reset(); // the pages are the application's and survive the control
    EXPECT_EQ(one.getSize(), Point(100, 40));
}

} // namespace

// A control inside a sub form holds the mouse; another form of the window then takes it (a menu
// opening from that control). The control hears that it lost the mouse and its form lets go, so
// the next click goes where it lands, not back to the control.
TEST_F(SubFormControlTest, AControlInsideASubFormLosesTheCaptureWhenAnotherFormTakesIt)
{
    auto outer = build(100);
    PlainContainer window;
    LogForm menu("menu", &g_subFormLog);
    window.addForm(outer.get(), Rect(0, 0, 200, 150), true);
    window.addForm(&menu, Rect(0, 150, 40, 180), true);
    auto* sub = dynamic_cast<SubFormControl*>(outer->getControl(7));
    ASSERT_NE(sub, nullptr);
    Form* inner = sub->getEmbeddedForm();
    auto* face = dynamic_cast<FaceControl*>(inner->getControl(1));
    ASSERT_NE(face, nullptr);

    face->setMouseCapture();
    EXPECT_EQ(window.getMouseCaptureForm(), outer.get());
    EXPECT_TRUE(face->hasMouseCapture());
    window.setMouseCapture(menu);
    EXPECT_EQ(window.getMouseCaptureForm(), &menu);
    EXPECT_FALSE(face->hasMouseCapture());
    EXPECT_EQ(outer->getMouseCaptureControl(), nullptr);
    EXPECT_EQ(sub->getMouseCaptureForm(), nullptr);
    EXPECT_NE(std::find(face->m_events.begin(), face->m_events.end(), uint32_t(QV::KGL::kEventCaptureLost)),
              face->m_events.end());

    // The menu's own release takes nothing from anyone.
    face->m_events.clear();
    window.releaseMouseCapture();
    EXPECT_EQ(window.getMouseCaptureForm(), nullptr);
    EXPECT_TRUE(face->m_events.empty());
    window.removeForm(&menu);
    window.removeForm(outer.get());
}

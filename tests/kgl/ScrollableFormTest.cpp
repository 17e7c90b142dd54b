// A scrollable form in a headless window: bars by content and visible size, events routed to the
// pane first and to the controls in content coordinates, un-hovering, drawing shifted by the
// origin, regions and translations, and the pane's repeat on frame ticks.
#include "FormContainerSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Lists/ScrollableForm_KGL.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Fills its rectangle and logs "id@x,y" of every event it gets.
class SfProbe : public QV::KGL::Control
{
public:
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        std::string entry = std::to_string(id);
        if (id >= 1000 && id <= 1099 && data != nullptr)
        {
            const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
            entry += "@" + std::to_string(mouse->m_iX) + "," + std::to_string(mouse->m_iY);
        }
        if (id == QV::KGL::kEventHintRequest)
            entry = "hint";
        if (id != 2)
            m_events.push_back(entry);
        QV::KGL::Control::onEvent(id, data);
        return id != 2 && id != QV::KGL::kEventMouseLeave && id != QV::KGL::kEventMouseEnter;
    }
    void onDraw(QV::UIA::Picture& picture) override
    {
        picture.fillArea(getRect().left(), getRect().top(), getRect().width(), getRect().height(), 0xFF00FF00);
    }
    bool isTransparent() const override { return false; }
    std::vector<std::string> m_events;
};

class SfForm : public QV::KGL::ScrollableForm
{
public:
    using QV::KGL::ScrollableForm::setORBMode;
};

class ScrollableFormTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pForm = std::make_unique<SfForm>();
        m_pForm->resize(Point(400, 600));
        m_pForm->setBackgroundColor(0xFF000080);
        m_pForm->init();
        m_pForm->setVisibleSize(Point(300, 200));
        manager().addForm(m_pForm.get(), true);
        m_pProbe = new SfProbe();
        m_pProbe->setID(4);
        m_pProbe->setPosition(Rect(10, 150, 60, 170));
        m_pForm->addControl(m_pProbe);
    }
    void TearDown() override
    {
        m_pWindow.reset();
        m_pForm->deInit();
        m_pForm.reset();
        KglTest::TearDown();
    }
    QV::KGL::FormManager& manager() { return *m_pWindow->getFormManager(); }
    bool send(uint32_t id, int x, int y, uint32_t action = 1)
    {
        if (id == 1001)
        {
            auto m = moveAt(x, y);
            return manager().sendEvent(id, &m);
        }
        if (id == 1002)
        {
            QV::UIA::MouseWheelEventData w;
            w.m_iX = x;
            w.m_iY = y;
            w.m_iDelta = action;
            return manager().sendEvent(id, &w);
        }
        auto b = buttonAt(x, y, action);
        return manager().sendEvent(id, &b);
    }

    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<SfForm> m_pForm;
    SfProbe* m_pProbe = nullptr;
};

} // namespace

TEST_F(ScrollableFormTest, BarsShowAndClicksReachControlsInContentCoordinates)
{
    EXPECT_EQ(m_pForm->getVisibleSize(), Point(300, 200));
    EXPECT_TRUE(m_pForm->isVertScrollbarShown());
    EXPECT_TRUE(m_pForm->isHorzScrollbarShown());
    EXPECT_EQ(m_pForm->getWorkArea(), Rect(0, 0, 288, 188));
    m_pForm->setOrigin(Point(0, -100), false);
    EXPECT_TRUE(send(1000, 20, 60));
    EXPECT_EQ(m_pProbe->m_events.front(), "1000@20,160");

    // The window position of a content point is that of its visible point.
    Point at(10, 150);
    m_pForm->translatePointToWindow(at);
    EXPECT_EQ(at, Point(10, 50));

    m_pForm->resize(Point(500, 500));
    EXPECT_EQ(m_pForm->getOptimalSize(), Point(500, 500));
}

TEST_F(ScrollableFormTest, ThePaneTakesBarEventsWheelAndUnhoversTheControl)
{
    m_pForm->setOrigin(Point(0, -100), false);
    send(1001, 20, 60); // hover the control
    m_pProbe->m_events.clear();
    EXPECT_TRUE(send(1000, 293, 100)); // the vertical track
    EXPECT_EQ(m_pProbe->m_events, (std::vector<std::string>{"1004@293,100"}));
    send(1000, 293, 100, 2);
    const int y = m_pForm->getOrigin().y;

    m_pProbe->m_events.clear();
    EXPECT_TRUE(send(1002, 20, 60, -1));
    EXPECT_EQ(m_pForm->getOrigin().y, y - 10);
    EXPECT_TRUE(m_pProbe->m_events.empty());

    // A hint query over a bar is not passed to the controls.
    QV::KGL::HintRequestEventData hint;
    hint.m_iX = 293;
    hint.m_iY = 60;
    EXPECT_FALSE(m_pForm->sendEvent(QV::KGL::kEventHintRequest, &hint));
    EXPECT_TRUE(m_pProbe->m_events.empty());
}

TEST_F(ScrollableFormTest, TrackRepeatRunsOnFrameTicks)
{
    EXPECT_TRUE(send(1000, 293, 150));
    EXPECT_EQ(m_pForm->getOrigin().y, -188);
    for (int i = 0; i < 9; ++i)
    {
        QV::UIA::TimerEventData t(nullptr, 20);
        m_pForm->sendEvent(2, &t);
    }
    EXPECT_EQ(m_pForm->getOrigin().y, -188);
    QV::UIA::TimerEventData t(nullptr, 20);
    m_pForm->sendEvent(2, &t);
    EXPECT_EQ(m_pForm->getOrigin().y, -376);
    send(1000, 293, 150, 2);
}

TEST_F(ScrollableFormTest, DrawsShiftedControlsClippedToTheWorkAreaAndTheBars)
{
    m_pForm->setOrigin(Point(0, -100), false);
    QV::UIA::Picture p;
    fill(p, 300, 200, 0xFF000000);
    QV::GP::Region region;
    ASSERT_TRUE(m_pForm->getInvalidRegion(region, 0));
    m_pForm->onDraw(p, region);
    EXPECT_EQ(p.getPixel(20, 60), 0xFF00FF00u);  // the control at content (10, 150)
    EXPECT_EQ(p.getPixel(20, 45), 0xFF000080u);  // background above it
    EXPECT_EQ(p.getPixel(295, 195), 0xFFB0B0B0u); // the corner
    EXPECT_EQ(p.getPixel(290, 150), 0xFFB0B0B0u); // the track

    // A control's invalid area comes back in visible coordinates, within the work area.
    m_pForm->resetInvalidRegion();
    m_pProbe->invalidate(0);
    QV::GP::Region dirty;
    ASSERT_TRUE(m_pForm->getInvalidRegion(dirty, 0));
    EXPECT_EQ(dirty.getBounds(), Rect(10, 50, 60, 70));

    // A transparent form reports its opaque controls moved and clipped to the work area.
    m_pForm->setBackgroundColor(0x00000000);
    m_pForm->setORBMode(QV::KGL::Form::eORBPerRequest);
    m_pProbe->setPosition(Rect(0, 120, 100, 140));
    QV::GP::Region opaque;
    ASSERT_TRUE(m_pForm->getOpaqueRegion(opaque));
    EXPECT_EQ(opaque.getBounds(), Rect(0, 20, 100, 40));
    m_pForm->setOrigin(Point(0, -130), false);
    ASSERT_TRUE(m_pForm->getOpaqueRegion(opaque));
    EXPECT_EQ(opaque.getBounds(), Rect(0, 0, 100, 10));
}

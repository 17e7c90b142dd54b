// Shade areas, resize handles and generic controls in a form of a headless window.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Controls/GenericControl_KGL.h"
#include "kgl/src/Controls/ResizeAreaControl_KGL.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Logs a control event as "control event id/wrapped event id", so "100003/1000" is event 100003
// carrying the mouse button event 1000. It returns false, so a true result from sendEvent in the
// test comes from the control and not from this listener. data must not be null.
class AreaEvents : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        m_events.push_back(std::to_string(eventID) + "/" + std::to_string(data->m_uEventID));
        return false;
    }
    std::vector<std::string> m_events;
};

} // namespace

TEST(ShadeAreaTest, DrawsItsColourWhileActiveAndReportsTransparencyByAlpha)
{
    QV::KGL::ShadeAreaControl shade;
    // The right and bottom edges are exclusive: columns and rows 2 to 5 belong to the shade, so
    // (3, 3) takes its colour while (6, 6) keeps the background.
    shade.setPosition(Rect(2, 2, 6, 6));
    EXPECT_EQ(shade.getFormLayer(), 4u);
    EXPECT_FALSE(shade.isTransparent());
    QV::UIA::Picture picture;
    fill(picture, 8, 8, 0xFF000000);
    shade.onDraw(picture);
    EXPECT_EQ(picture.getPixel(3, 3), 0xFF800000u);
    EXPECT_EQ(picture.getPixel(6, 6), 0xFF000000u);

    // The aspects are cleared first so that the checks below see just the new changes. Setting the
    // colour the shade already has must ask for no redraw; switching it off must.
    shade.resetInvalidAspects();
    shade.setShadeColor(0xFF800000);
    EXPECT_EQ(shade.getInvalidAspects(), 0u);
    shade.setActive(false);
    EXPECT_NE(shade.getInvalidAspects(), 0u);
    // An inactive shade paints nothing yet still counts as opaque, because the answer follows the
    // alpha of the colour: 0xFF here, 0x80 further down.
    EXPECT_FALSE(shade.isTransparent());
    fill(picture, 8, 8, 0xFF000000);
    shade.onDraw(picture);
    EXPECT_EQ(picture.getPixel(3, 3), 0xFF000000u);
    shade.setShadeColor(0x80000000);
    EXPECT_TRUE(shade.isTransparent());

    WriteStream out;
    ASSERT_TRUE(shade.write(out.get()));
    QV::KGL::ShadeAreaControl back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    EXPECT_EQ(back.getShadeColor(), 0x80000000u);
    // The refused versions lie on either side of 1. Each is read into a fresh control, so nothing
    // carries over from the one before.
    for (uint32_t version : {0u, 2u})
    {
        Bytes bad;
        control6(bad, 0, 0, 4, 4, true, 0, 4).u32(version).u32(0);
        ReadStream badIn(bad.str());
        QV::KGL::ShadeAreaControl refused;
        EXPECT_FALSE(refused.read(badIn.get())) << version;
    }
}

class ResizeAreaTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pForm = std::make_unique<LogForm>("a", &m_log, Point(100, 100));
        m_pForm->init();
        m_pWindow->getFormManager()->addForm(m_pForm.get(), true);
        m_pArea = new QV::KGL::ResizeAreaControl();
        m_pArea->setID(9);
        m_pArea->setPosition(Rect(90, 90, 100, 100));
        m_pArea->addEventListener(&m_events);
        m_pForm->addControl(m_pArea);
        auto* generic = new QV::KGL::GenericControl();
        generic->setID(10);
        generic->setPosition(Rect(0, 0, 50, 50));
        m_pForm->addControl(generic);
    }
    void TearDown() override
    {
        // The window goes first because its form manager was handed a raw pointer to the form,
        // which this fixture owns.
        m_pWindow.reset();
        m_pForm.reset();
        KglTest::TearDown();
    }
    // Goes straight to the control, past the window and the form, so no hit test decides who
    // receives the event.
    bool send(QV::UIA::MouseEventData& data, uint32_t id) { return m_pArea->sendEvent(id, &data); }

    std::vector<std::string> m_log;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<LogForm> m_pForm;
    QV::KGL::ResizeAreaControl* m_pArea = nullptr;
    AreaEvents m_events;
};

TEST_F(ResizeAreaTest, CapturesWhileTheLeftButtonIsHeldAndReflectsToListeners)
{
    auto move = moveAt(95, 95);
    EXPECT_FALSE(send(move, 1001)); // not captured: neither reflected nor handled
    EXPECT_TRUE(m_events.m_events.empty());

    auto right = buttonAt(95, 95, 1, 2);
    EXPECT_TRUE(send(right, 1000));
    EXPECT_FALSE(m_pArea->hasMouseCapture());

    auto press = buttonAt(95, 95, 1);
    EXPECT_TRUE(send(press, 1000));
    EXPECT_TRUE(m_pArea->hasMouseCapture());
    EXPECT_FALSE(send(move, 1001)); // reflected, still unhandled
    auto release = buttonAt(95, 95, 2);
    EXPECT_TRUE(send(release, 1000));
    EXPECT_FALSE(m_pArea->hasMouseCapture());
    // Five events were sent but four are logged: the right press, the left press, the captured
    // move and the release. The first move left no entry because the area had no capture then.
    EXPECT_EQ(m_events.m_events,
              (std::vector<std::string>{"100003/1000", "100003/1000", "100003/1001", "100003/1000"}));
    EXPECT_FALSE(m_pArea->sendEvent(100001, nullptr));

    // The generic control is found by id and draws nothing.
    ASSERT_NE(m_pForm->getControl(10), nullptr);
    QV::UIA::Picture picture;
    fill(picture, 100, 100, 0xFF123456);
    m_pForm->getControl(10)->onDraw(picture);
    EXPECT_EQ(picture.getPixel(10, 10), 0xFF123456u);
}

/*
 * Drives a FormManager the way a window does, by sending it numbered events, and checks what its
 * forms then draw, log or hold as focus. Two forms of 40x30 are stacked one below the other, so a
 * point with y from 30 up belongs to the second. Drawing waits for a tick: forms and the overlay
 * collect invalid rectangles, and the next tick has them drawn into the manager's picture.
 * HintManager records hint calls in place of showing them, and SolidControl counts lost key focus.
 * GP regions are set up before each test body and closed after its local forms are gone.
 */
#include "FormContainerSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::Form;
using QV::KGL::FormManager;
using Log = std::vector<std::string>;

namespace
{

// A selectable control that fills its rectangle and may take keys.
class SolidControl : public QV::KGL::Control
{
public:
    SolidControl(uint32_t id, Rect rect, uint32_t colour) : m_uColour(colour)
    {
        setID(id);
        setPosition(rect);
        setSelectable(true);
        setTransparent(false);
    }
    void onDraw(QV::UIA::Picture& picture) override
    {
        const Rect& r = getRect();
        picture.fillArea(r.left(), r.top(), r.width(), r.height(), m_uColour);
    }
    // A key (1100) goes to m_onKey when one is set, and its answer is passed on as the control's
    // own; other events fall to the base class.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        if (id == 1100 && m_onKey)
            return m_onKey();
        return Control::onEvent(id, data);
    }
    void onReleaseKeyFocus() override { ++m_iReleases; }

    uint32_t m_uColour;
    std::function<bool()> m_onKey;
    int m_iReleases = 0;
};

class HintManager : public FormManager
{
public:
    void showHint(Point at, const std::string& text, bool first) override
    {
        // One string holds tick, position, text and kind, so a single list compare checks them
        // together: "12:15,10:tip:first" is a first hint at (15,10) on tick 12.
        m_shown.push_back(std::to_string(m_iTick) + ":" + std::to_string(at.x) + "," + std::to_string(at.y) +
                          ":" + text + (first ? ":first" : ":update"));
    }
    void hideHint() override { ++m_iHides; }
    std::vector<std::string> m_shown;
    int m_iHides = 0;
    // Advanced by the test's loop, not by this class, so it is right only while the loop sends one
    // tick per step.
    int m_iTick = 0;
};

class FormManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::Region::init(); }
    void TearDown() override { QV::GP::Region::deInit(); }
    static void colour(Form& form, uint32_t argb)
    {
        form.setBackgroundColor(argb);
        form.init();
    }
    static void tick(FormManager& m, int n = 1)
    {
        // Event 2 is the frame tick and carries no data.
        for (int i = 0; i < n; ++i)
            m.sendEvent(2, nullptr);
    }
    Log log;
};

} // namespace

TEST_F(FormManagerTest, FrameTicksDrawOnlyInvalidRegionsWithTheOverlayOnTop)
{
    FormManager m;
    LogForm a("a", &log, Point(40, 30)), b("b", &log, Point(40, 30));
    colour(a, 0xFFFF0000);
    colour(b, 0xFF0000FF);
    m.addForm(&a, true);
    m.addForm(&b, true);
    tick(m);
    QV::UIA::Picture& pic = m.getDrawPicture();
    // The picture takes the size of the stack: 40 wide and 30 + 30 high.
    ASSERT_EQ(pic.getWidth(), 40);
    ASSERT_EQ(pic.getHeight(), 60);
    EXPECT_EQ(pic.getPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(pic.getPixel(5, 35), 0xFF0000FFu);

    a.m_drawn.clear();
    b.m_drawn.clear();
    b.invalidateRect(Rect(2, 2, 6, 6));
    tick(m);
    EXPECT_TRUE(a.m_drawn.empty());
    ASSERT_EQ(b.m_drawn.size(), 1u);
    // The rectangle arrives in b's own coordinates, without the 30 rows of a above it.
    EXPECT_EQ(b.m_drawn[0], Rect(2, 2, 6, 6));
    tick(m); // nothing invalid: nothing drawn
    EXPECT_EQ(b.m_drawn.size(), 1u);

    // More than 200 rectangles are drawn as their bounding rectangle.
    for (int y = 0; y < 30; y += 2)
        for (int x = 0; x < 40; x += 2)
            a.invalidateRect(Rect(x, y, x + 1, y + 1));
    // 20 columns by 15 rows of single pixels make 300 rectangles. The last is (38,28)-(39,29),
    // hence the bounds (0,0)-(39,29).
    tick(m);
    ASSERT_EQ(a.m_drawn.size(), 1u);
    EXPECT_EQ(a.m_drawn[0], Rect(0, 0, 39, 29));
    EXPECT_LE(a.m_drawnRects[0], 1);

    // The overlay: forms under it are redrawn, then it is drawn on top.
    SolidControl overlay(77, Rect(30, 20, 50, 40), 0xFF00FF00);
    // The overlay is placed in the manager's coordinates: it crosses the seam between the forms at
    // y 30 and reaches past the right edge at x 40.
    ASSERT_TRUE(m.showOverlayControl(overlay));
    // This tick uses up the redraw caused by showing the overlay, so the draws counted below come
    // from the invalidate alone.
    tick(m);
    a.m_drawn.clear();
    b.m_drawn.clear();
    overlay.invalidate(0);
    tick(m);
    ASSERT_EQ(a.m_drawn.size(), 1u);
    ASSERT_EQ(b.m_drawn.size(), 1u);
    EXPECT_EQ(a.m_drawn[0], Rect(30, 20, 40, 30));
    // Rows 30 to 40 of the picture are rows 0 to 10 of b, and the right side is cut from 50 to 40.
    EXPECT_EQ(b.m_drawn[0], Rect(30, 0, 40, 10));
    EXPECT_EQ(pic.getPixel(35, 25), 0xFF00FF00u);
    EXPECT_EQ(pic.getPixel(35, 35), 0xFF00FF00u);
    m.hideOverlayControl();
    EXPECT_EQ(overlay.getForm(), nullptr); // detached, not deleted
    tick(m);
    EXPECT_EQ(pic.getPixel(35, 25), 0xFFFF0000u);
    EXPECT_EQ(pic.getPixel(35, 35), 0xFF0000FFu);

    // Forms of no size (a minimised window): nothing to draw into, nothing breaks.
    m.resizeForm(&a, 0, 0);
    m.resizeForm(&b, 0, 0);
    a.invalidate(0);
    tick(m, 2);
    // pic is a reference to the manager's own picture, so it shows the new size without being
    // fetched again.
    EXPECT_EQ(pic.getWidth(), 0);
}

TEST_F(FormManagerTest, HintsShowAfterTwelveTicksAtTheirOffsetAndHideOnAClick)
{
    HintManager m;
    LogForm a("a", &log, Point(40, 30));
    m.addForm(&a, true);
    a.m_strHint = "tip";
    m.setHintsEnabled(true);
    auto move = moveAt(5, 20);
    m.sendEvent(1001, &move);
    EXPECT_EQ(m.getHintShowCountdown(), 12);
    for (m.m_iTick = 1; m.m_iTick <= 40; ++m.m_iTick)
        tick(m);
    // The countdown of 12 runs out on tick 12, and updates follow 13 ticks apart, on 25 and 38.
    // The hint sits 10 to the right of the pointer at (5,20) and 10 above it.
    EXPECT_EQ(m.m_shown,
              (std::vector<std::string>{"12:15,10:tip:first", "25:15,10:tip:update", "38:15,10:tip:update"}));
    // Hides made before the click are set aside, so only the click's own hide is counted.
    const int hides = m.m_iHides;
    auto press = buttonAt(5, 20, 1);
    m.sendEvent(1000, &press);
    EXPECT_EQ(m.m_iHides, hides + 1);
    // -1 stands for a countdown that is not running.
    EXPECT_EQ(m.getHintShowCountdown(), -1);
    EXPECT_EQ(m.getHintUpdateCountdown(), -1);

    // A move that a form handles neither starts nor stops a hint.
    m.sendEvent(1001, &move);
    a.m_bHandles = true;
    m.sendEvent(1001, &move);
    EXPECT_EQ(m.getHintShowCountdown(), 12);
}

TEST_F(FormManagerTest, OneSelectedAndKeyFocusControlThatNeverOutlivesItsForm)
{
    FormManager m;
    LogForm a("a", &log, Point(40, 30)), b("b", &log, Point(40, 30));
    a.init();
    auto* c = new SolidControl(1, Rect(0, 0, 10, 10), 0xFF000000);
    auto* d = new SolidControl(2, Rect(10, 0, 20, 10), 0xFF000000);
    a.addControl(c);
    a.addControl(d);
    m.addForm(&a, true);
    m.addForm(&b, true);
    // Taking the key focus also selects the control; when d takes it next, c loses both and hears
    // of it once.
    c->setKeyFocus();
    EXPECT_EQ(m.getSelectedControl(), c);
    EXPECT_EQ(m.getKeyFocusControl(), c);
    EXPECT_TRUE(c->isSelected());
    d->setKeyFocus();
    EXPECT_FALSE(c->isSelected());
    EXPECT_EQ(c->m_iReleases, 1);
    EXPECT_EQ(m.getSelectedControl(), d);

    // A key the focus control does not take still reaches the forms.
    QV::UIA::KeyDownEventData key;
    log.clear();
    m.sendEvent(1100, &key);
    EXPECT_EQ(log, (Log{"a:1100", "b:1100"}));

    // A click elsewhere ends the editing.
    auto press = buttonAt(5, 35, 1);
    // (5,35) lies in b, while the focus control d sits in a.
    m.sendEvent(1000, &press);
    EXPECT_EQ(m.getKeyFocusControl(), nullptr);
    EXPECT_GT(d->m_iReleases, 0);

    // Hiding the form of the selected control empties the selection.
    d->setKeyFocus();
    m.setVisible(&a, false);
    EXPECT_EQ(m.getSelectedControl(), nullptr);
    EXPECT_EQ(m.getKeyFocusControl(), nullptr);
    m.setVisible(&a, true);

    // A focus control whose key handler removes it from its form.
    c->setKeyFocus();
    // The handler runs inside c's own onEvent, so the manager must not rely on c once the call
    // returns. It answers false, so the key then goes on past a control that has left its form.
    c->m_onKey = [&]
    {
        a.removeControl(1);
        return false;
    };
    m.sendEvent(1100, &key);
    EXPECT_EQ(m.getSelectedControl(), nullptr);
    EXPECT_EQ(m.getKeyFocusControl(), nullptr);
    // With the focus empty, a second key has to pass without reaching c.
    m.sendEvent(1100, &key);
    EXPECT_EQ(a.getControl(1), nullptr);
}

TEST_F(FormManagerTest, WindowEventsOfOneResizableForm)
{
    FormManager m;
    LogForm a("a", &log, Point(40, 30));
    a.setResizable(true, Point(20, 10));
    a.setOptimalSize(Point(60, 50));
    m.addForm(&a, true);
    QV::UIA::SizeLimitsEventData limits;
    EXPECT_TRUE(m.sendEvent(QV::UIA::kEventWindowSizeLimits, &limits));
    EXPECT_EQ(limits.m_iMinWidth, 20);
    EXPECT_EQ(limits.m_iMinHeight, 10);
    QV::UIA::IdealSizeEventData ideal;
    EXPECT_TRUE(m.sendEvent(QV::UIA::kEventWindowIdealSize, &ideal));
    EXPECT_EQ(ideal.m_iWidth, 60);
    // A single resizable form takes over the size of the window.
    m.onWindowSizeChanged(Point(70, 45), false);
    EXPECT_EQ(m.getFormLayout(&a)->m_rect, Rect(0, 0, 70, 45));
    LogForm b("b", &log, Point(40, 30));
    m.addForm(&b, true);
    // With two forms the manager answers no ideal size, and a new window size leaves a at 70x45.
    EXPECT_FALSE(m.sendEvent(QV::UIA::kEventWindowIdealSize, &ideal));
    m.onWindowSizeChanged(Point(90, 90), false);
    EXPECT_EQ(m.getFormLayout(&a)->m_rect, Rect(0, 0, 70, 45));
}

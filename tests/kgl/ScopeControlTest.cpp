// The scope's trace, spectrum and middle bars and its records, and the X-Y scope's points and ring.
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Controls/ScopeControl_KGL.h"
#include "kgl/src/Controls/ScopeXYControl_KGL.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Rect;
using QV::KGL::ScopeControl;

namespace
{

constexpr uint32_t kScopeBackground = 0xFF000000;
constexpr uint32_t kScopeTrace = 0xFF00FF00;
constexpr uint32_t kScopeBar = 0xFFFF0000;

class ScopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Regions are set up before a test draws and torn down after it, so both calls must stay
        // paired.
        QV::GP::Region::init();
        fill(m_picture, 120, 60, kScopeBackground);
    }
    void TearDown() override { QV::GP::Region::deInit(); }
    // The rows of column x (from the control's left) in the colour.
    std::pair<int, int> scopeSpan(const Rect& r, int x, uint32_t colour) const
    {
        // Rows count from the control's top, and {-1, -1} means the colour is absent. Only the
        // outermost rows are kept, so a gap between them goes unnoticed.
        int first = -1, last = -1;
        for (int y = r.top(); y < r.bottom(); ++y)
            if (m_picture.getPixel(r.left() + x, y) == colour)
            {
                if (first < 0)
                    first = y - r.top();
                last = y - r.top();
            }
        return {first, last};
    }
    QV::UIA::Picture m_picture;
};

} // namespace

TEST_F(ScopeTest, NewScopeDrawsAFlatTraceAtHalfHeight)
{
    ScopeControl scope;
    const Rect r(10, 10, 110, 50);
    scope.setPosition(r);
    scope.setColor(kScopeTrace);
    // The position is set first because onInit sizes the data from it: 100 columns give 100
    // samples, each starting at half the height, 40 / 2 = 20.
    scope.onInit(nullptr);
    ASSERT_EQ(scope.getData().size(), 100u);
    EXPECT_EQ(scope.getData()[0], 20);
    scope.onDraw(m_picture);
    // Heights count up from the bottom row, 39, so a value of 20 lands on row 39 - 20 = 19.
    EXPECT_EQ(scopeSpan(r, 0, kScopeTrace), std::make_pair(19, 19));
    EXPECT_EQ(scopeSpan(r, 98, kScopeTrace), std::make_pair(19, 19));
    scope.onDestroy();
}

TEST_F(ScopeTest, TraceGapsSpectrumAndMiddleBars)
{
    ScopeControl scope;
    const Rect r(10, 10, 14, 50); // 4 columns, 40 high
    scope.setPosition(r);
    scope.setColor(kScopeTrace);
    scope.onInit(nullptr);
    // 0xFFFFFFFF is -1 when taken as signed and breaks the trace. The 7 after it has no neighbour
    // to join and draws nothing.
    const uint32_t trace[4] = {0, 5, 0xFFFFFFFFu, 7};
    scope.setData(trace);
    scope.onDraw(m_picture);
    EXPECT_EQ(scopeSpan(r, 0, kScopeTrace).second, 39); // from height 0 ...
    EXPECT_EQ(scopeSpan(r, 1, kScopeTrace).first, 34);  // ... to height 5, and the lone pixel there
    EXPECT_EQ(scopeSpan(r, 2, kScopeTrace).first, -1);
    EXPECT_EQ(scopeSpan(r, 3, kScopeTrace).first, -1);

    // Wiping the picture keeps the earlier drawing out of the next spans.
    fill(m_picture, 120, 60, kScopeBackground);
    scope.setBehaviour(ScopeControl::eBehaviourSpectrum);
    scope.setColor(kScopeBar);
    // A bar of height 1 fills rows 38 and 39, but a height of 0 fills none. 1000 is cut to the
    // control's 40 rows.
    const uint32_t bars[4] = {0, 1000, 1, 0x80000000u};
    scope.setData(bars);
    scope.onDraw(m_picture);
    EXPECT_EQ(scopeSpan(r, 0, kScopeBar).first, -1);
    EXPECT_EQ(scopeSpan(r, 1, kScopeBar), std::make_pair(0, 39));
    EXPECT_EQ(scopeSpan(r, 2, kScopeBar), std::make_pair(38, 39));
    EXPECT_EQ(scopeSpan(r, 3, kScopeBar).first, -1); // negative: no bar

    fill(m_picture, 120, 60, kScopeBackground);
    scope.setBehaviour(ScopeControl::eBehaviourMiddle);
    scope.setLineColor(0x00000000); // the trace over the bars draws nothing at alpha 0
    // Bars grow from the middle value, 20: 30 reaches up to row 39 - 30 = 9, 10 reaches down to
    // row 39 - 10 = 29, and 20 itself leaves no bar.
    const uint32_t middle[4] = {30, 10, 20, 20};
    scope.setData(middle);
    scope.onDraw(m_picture);
    EXPECT_EQ(scopeSpan(r, 0, kScopeBar), std::make_pair(9, 19));
    EXPECT_EQ(scopeSpan(r, 1, kScopeBar), std::make_pair(20, 29));
    EXPECT_EQ(scopeSpan(r, 2, kScopeBar).first, -1);
}

TEST_F(ScopeTest, RecordsOfEveryVersion)
{
    Bytes v1;
    // A version 1 record ends right after its version number, so the colour and the background
    // keep their defaults.
    control6(v1, 0, 0, 10, 10, true, 0, 3).u32(1);
    ScopeControl a;
    ReadStream in1(v1.str());
    ASSERT_TRUE(a.read(in1.get()));
    EXPECT_EQ(a.getColor(), 0xFFFFFFFFu);
    EXPECT_EQ(a.getBackgroundDrawMode(), QV::KGL::eDrawModeNone);

    Bytes v3;
    // Version 3 adds the colour, a behaviour byte, where 1 is spectrum, and the background panel.
    control6(v3, 0, 0, 10, 10, true, 0, 3).u32(3).u32(0xFF112233).u8(1).panel(1, 0xFF445566, 0);
    ScopeControl b;
    ReadStream in3(v3.str());
    ASSERT_TRUE(b.read(in3.get()));
    EXPECT_EQ(b.getBehaviour(), ScopeControl::eBehaviourSpectrum);
    EXPECT_EQ(b.getBackgroundColor(), 0xFF445566u);

    // The version 3 record held no line colour, so reading this one back shows that write stores
    // it, along with the changed behaviour.
    b.setLineColor(0xFF778899);
    b.setBehaviour(ScopeControl::eBehaviourMiddle);
    WriteStream out;
    ASSERT_TRUE(b.write(out.get()));
    ScopeControl c;
    ReadStream in4(out.bytes());
    ASSERT_TRUE(c.read(in4.get()));
    EXPECT_EQ(c.getLineColor(), 0xFF778899u);
    EXPECT_EQ(c.getBehaviour(), ScopeControl::eBehaviourMiddle);
    EXPECT_EQ(c.getColor(), 0xFF112233u);

    // These versions lie on either side of the accepted ones, and read must refuse them rather
    // than guess at a layout.
    for (uint32_t version : {0u, 5u})
    {
        Bytes bad;
        control6(bad, 0, 0, 10, 10, true, 0, 3).u32(version).u32(0);
        ScopeControl refused;
        ReadStream badIn(bad.str());
        EXPECT_FALSE(refused.read(badIn.get())) << version;
    }
}

TEST_F(ScopeTest, XYPointsLandAroundTheCentreAndTheRingClosesTheEllipse)
{
    QV::UIA::Picture picture;
    fill(picture, 300, 300, kScopeBackground);
    QV::KGL::ScopeXYControl xy;
    const Rect r(100, 100, 228, 228); // 128 x 128, centre (164, 164)
    xy.setPosition(r);
    xy.setColor(0xFFFFFFFF);
    // The point (127, 127) would land at x 164 + 127 = 291 and y 164 - 127 = 37, as y grows
    // upwards. That is inside the picture but outside the region, so it must be clipped. The point
    // (0, 0) marks the centre.
    const signed char xs[2] = {127, 0};
    const signed char ys[2] = {127, 0};
    xy.setData(xs, ys, 2);
    QV::GP::Region region(r);
    xy.onDraw(picture, region);
    EXPECT_EQ(picture.getPixel(164, 164), 0xFFFFFFFFu);
    EXPECT_EQ(picture.getPixel(100 + 191, 100 - 63), kScopeBackground); // outside the clip
    EXPECT_EQ(picture.getPixel(164, 164 + 64), kScopeBackground);      // no ring at scale 0

    xy.setRingScale(1.0f);
    xy.setRingColor(0xFFFF0000);
    xy.onDraw(picture, region);
    // a = 0: dy = 64, the half-axis; below lies outside the control, above on its top row.
    EXPECT_EQ(picture.getPixel(164, 164 - 64), 0xFFFF0000u);
    EXPECT_EQ(picture.getPixel(164, 164 + 64), kScopeBackground);
    // At one pixel per column, an upper and a lower arc over 128 columns give about 256, and a
    // single arc only about 128. More than 200 therefore needs both halves.
    int ringPixels = 0;
    for (int y = 100; y < 228; ++y)
        for (int x = 100; x < 228; ++x)
            ringPixels += picture.getPixel(x, y) == 0xFFFF0000u;
    EXPECT_GT(ringPixels, 200);
}

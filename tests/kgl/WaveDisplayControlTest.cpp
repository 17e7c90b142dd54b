// The waveform display on a synthetic waveform: the deferred flush, the change tests, the bounds
// of every index, and the layers compared pixel by pixel.
#include "KglTestSupport.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"

#include <gtest/gtest.h>

#include <vector>

using QV::GP::Rect;
using QV::KGL::WaveDisplayControl;

namespace
{

constexpr uint32_t kWaveBackground = 0xFF000000;

struct WaveTarget
{
    explicit WaveTarget(WaveDisplayControl& control) : m_control(control)
    {
        const Rect& r = control.getRect();
        m_picture.setSize(r.right() + 4, r.bottom() + 4, true);
        m_picture.clear(0xFF202020);
    }
    bool draw()
    {
        QV::GP::Region region(m_control.getRect());
        return m_control.onDraw(m_picture, region);
    }
    uint32_t at(int x, int y) const
    {
        const Rect& r = m_control.getRect();
        return m_picture.getPixel(r.left() + x, r.top() + y);
    }
    // The rows of column x that show the colour.
    std::pair<int, int> span(int x, uint32_t colour) const
    {
        int first = -1;
        int last = -1;
        for (int y = 0; y < m_control.getRect().height(); ++y)
            if (at(x, y) == colour)
            {
                if (first < 0)
                    first = y;
                last = y;
            }
        return {first, last};
    }
    WaveDisplayControl& m_control;
    QV::UIA::Picture m_picture;
};

class WaveDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::Region::init(); }
    void TearDown() override { QV::GP::Region::deInit(); }
};

} // namespace

TEST_F(WaveDisplayTest, DeferredFlushRepaintsOnMovesAndAtMostOncePerFiveCallsOtherwise)
{
    WaveDisplayControl wave;
    wave.setPosition(Rect(0, 0, 200, 40));
    wave.m_bInvalidateAtOnce = false;
    auto repainted = [&](int position) {
        wave.resetInvalidAspects();
        wave.setScrollPosition(position);
        return wave.getInvalidAspects() != 0;
    };
    EXPECT_TRUE(repainted(0)); // both flags start set
    EXPECT_FALSE(repainted(0));
    EXPECT_TRUE(repainted(3)); // a move repaints at once and is stored
    EXPECT_EQ(wave.getScrollPosition(), 3);

    // A marker change right after the move waits for the fifth call counted from the move.
    wave.resetInvalidAspects();
    wave.setMarker(0, 10, 0, 0);
    EXPECT_EQ(wave.getInvalidAspects(), 0u);
    std::vector<bool> calls;
    for (int i = 0; i < 5; ++i)
        calls.push_back(repainted(3));
    EXPECT_EQ(calls, (std::vector<bool>{false, false, false, false, true}));

    // After a long quiet stretch the change shows on the next call.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(repainted(3));
    wave.setGhostMarker(20);
    EXPECT_TRUE(repainted(3));

    // A move on the fifth call or later is not stored; the next call takes it over.
    for (int i = 0; i < 4; ++i)
        repainted(3);
    wave.setCacheArea(1, 2);
    EXPECT_TRUE(repainted(9));
    EXPECT_EQ(wave.getScrollPosition(), 3);
    EXPECT_TRUE(repainted(9));
    EXPECT_EQ(wave.getScrollPosition(), 9);
}

TEST_F(WaveDisplayTest, ChangeTestsAndIndexBounds)
{
    WaveDisplayControl wave;
    wave.setPosition(Rect(0, 0, 4, 10));
    std::vector<signed char> env{1, 2, 3, 4, 5, 6, 7, 8};
    wave.setEnvelopeData(0, env.data());
    wave.resetInvalidAspects();
    env[1] = 100; // second bytes do not enter the change test
    wave.setEnvelopeData(0, env.data());
    EXPECT_EQ(wave.getInvalidAspects(), 0u);
    env[6] = -7;
    wave.setEnvelopeData(0, env.data());
    EXPECT_NE(wave.getInvalidAspects(), 0u);
    EXPECT_EQ(WaveDisplayControl::envelopeChecksum(env.data(), 1), 2u);

    // Marker x outside the width hides the slot; a new offset alone changes nothing.
    wave.setMarker(5, 2, 1, 0);
    EXPECT_EQ(wave.getMarker(5).x, 2);
    wave.setMarker(5, 2, 1, 7);
    EXPECT_EQ(wave.getMarker(5).offset, 0);
    wave.setMarker(5, 4, 1, 0);
    EXPECT_EQ(wave.getMarker(5).x, -1);

    // Indexes past the arrays are refused, not written.
    wave.resetInvalidAspects();
    wave.setMarker(48, 1, 0, 0);
    wave.setMarker(-1, 1, 0, 0);
    wave.setZoneMarker(32, 1);
    wave.setEnvelopeData(2, env.data());
    wave.setEnvelopeData(-1, env.data());
    wave.setColor(3, 0xFF00FF00);
    EXPECT_EQ(wave.getInvalidAspects(), 0u);
    wave.setZoneMarker(31, 1);
    EXPECT_EQ(wave.getZoneMarker(31), 1);
}

TEST_F(WaveDisplayTest, LayersOnASyntheticWaveform)
{
    WaveDisplayControl wave;
    wave.setPosition(Rect(3, 2, 203, 67)); // 200 x 65
    wave.setBackgroundColor(kWaveBackground);
    // Enough pairs for the width and a lead-in offset of -5.
    std::vector<signed char> env(2 * 205);
    for (size_t i = 0; i < 205; ++i)
    {
        env[2 * i] = static_cast<signed char>(-static_cast<int>(i % 100));
        env[2 * i + 1] = static_cast<signed char>(i % 100);
    }
    env[0] = -128;
    env[1] = 127;
    wave.setEnvelopeData(0, env.data());
    WaveTarget target(wave);
    ASSERT_TRUE(target.draw());
    // Height 65: (-128, 127) spans rows 0..63 (a = -32, b = 31, half 32).
    EXPECT_EQ(target.span(0, 0xFF646464), std::make_pair(0, 63));
    // Column 50: (-50, 50) -> a = -13, b = 12.
    EXPECT_EQ(target.span(50, 0xFF646464), std::make_pair(19, 44));

    // Lead-in offset 10: pair 0 lands on column 10, beats are shifted too.
    std::vector<int> beats{5, 300, 10};
    wave.setBeatMarkers(beats.data(), 3);
    wave.setLeadInOffset(10);
    ASSERT_TRUE(target.draw());
    EXPECT_EQ(target.span(10, 0xFF646464), std::make_pair(0, 63));
    EXPECT_EQ(target.at(15, 30), 0xFFE63200u); // beat 5
    EXPECT_NE(target.at(20, 1), 0xFFE63200u);  // 10 comes after 300: the loop ended
    // The lead-in ramp left of the track start: k = 10 - c, amplitude k * 32 / 50.
    EXPECT_EQ(target.span(9, 0xFF640000).first, 32 + 1 - 0);
    EXPECT_NE(target.at(0, 32), kWaveBackground);

    // Offset -5: column 0 shows pair 5; no regular marker is drawn.
    wave.setLeadInOffset(-5);
    ASSERT_TRUE(target.draw());
    EXPECT_EQ(target.at(0, 1), 0xFFE63200u);                        // beat 5 now at column 0
    EXPECT_EQ(target.span(1, 0xFF646464), std::make_pair(30, 33)); // pair 6: a = -2, b = 1
}

TEST_F(WaveDisplayTest, ZonesCacheBandPlayedAreaAndEmptyOrDegenerateSizes)
{
    WaveDisplayControl wave;
    wave.setPosition(Rect(0, 0, 50, 20));
    wave.setZoneMarker(0, 0);
    wave.setZoneMarker(1, 49);
    wave.setCacheArea(-1, 20);
    WaveTarget target(wave);
    ASSERT_TRUE(target.draw());
    EXPECT_NE(target.at(0, 10), kWaveBackground);
    EXPECT_NE(target.at(1, 10), kWaveBackground);
    EXPECT_EQ(target.at(2, 10), kWaveBackground);
    EXPECT_EQ(target.at(47, 10), kWaveBackground);
    EXPECT_NE(target.at(48, 10), kWaveBackground);
    EXPECT_EQ(target.at(10, 0), kWaveBackground); // no cache band with a negative start

    wave.setCacheArea(0, 0);
    wave.setCacheColor(0xFFFFFF00);
    ASSERT_TRUE(target.draw());
    EXPECT_EQ(target.at(0, 0), 0xFFFFFF00u);
    EXPECT_EQ(target.at(0, 19), 0xFFFFFF00u);
    EXPECT_EQ(target.at(0, 18), 0xFFFFFF00u);
    EXPECT_NE(target.at(0, 17), 0xFFFFFF00u);
    EXPECT_NE(target.at(1, 0), 0xFFFFFF00u);
    // The played area goes over the cache band.
    wave.setPlayMarker(30, 0);
    wave.setPlayMarkerAreaColor(0xFF0000FF);
    ASSERT_TRUE(target.draw());
    EXPECT_EQ(target.at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(target.at(29, 10), 0xFF0000FFu);
    EXPECT_EQ(target.at(30, 10), kWaveBackground);

    QV::GP::Region empty;
    EXPECT_FALSE(wave.onDraw(target.m_picture, empty));

    // No width or height and a fade no longer than its triangle draw nothing harmful.
    for (const Rect& r : {Rect(0, 0, 0, 20), Rect(0, 0, 30, 0), Rect(0, 0, 30, 1), Rect(0, 0, 30, 64)})
    {
        WaveDisplayControl odd;
        odd.setPosition(r);
        odd.setLeadInOffset(25);
        odd.setLeadInLength(5);
        odd.setLeadInTriangle(5);
        std::vector<int> beats{0, 1, 2};
        odd.setBeatMarkers(beats.data(), 3);
        odd.setZoneMarker(0, 0);
        QV::UIA::Picture picture;
        picture.setSize(40, 70, true);
        QV::GP::Region all(Rect(0, 0, 40, 70));
        odd.onDraw(picture, all);
    }
}

// The phase and tempo bar drawn into a picture: the value line, the bar towards its base, the
// default's double line and the owner's markers.
#include "KglTestSupport.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"

#include <gtest/gtest.h>

using QV::GP::Rect;
using QV::KGL::PhaseTempoControl;

namespace
{

constexpr uint32_t kPhaseBackground = 0xFF000000;

// Columns 0..width-1 of row 10 (inside the lines' rows 5..14).
std::vector<uint32_t> phaseRow(PhaseTempoControl& bar)
{
    QV::UIA::Picture picture;
    picture.setSize(112, 20, true);
    picture.clear(kPhaseBackground);
    bar.onDraw(picture);
    std::vector<uint32_t> row;
    for (int x = 0; x < 112; ++x)
        row.push_back(picture.getPixel(x, 10));
    EXPECT_EQ(picture.getPixel(50, 4), kPhaseBackground);
    EXPECT_EQ(picture.getPixel(50, 15), kPhaseBackground);
    return row;
}

} // namespace

TEST(PhaseTempoControlTest, ValueLineBarDefaultAndMarkers)
{
    PhaseTempoControl bar;
    bar.setPosition(Rect(0, 0, 112, 20)); // E = 100, x0 = 106
    bar.setVertical(false);
    bar.setSteps(1000);

    // At the minimum with the default there: the value line at l + 6 lies under the red pair.
    std::vector<uint32_t> row = phaseRow(bar);
    EXPECT_EQ(row[6], PhaseTempoControl::kDefaultColor);
    EXPECT_EQ(row[7], PhaseTempoControl::kDefaultColor);
    EXPECT_EQ(std::count(row.begin(), row.end(), PhaseTempoControl::kBarColor), 0);

    // At the maximum: the value line at r - 6 and the bar down to the base, which is left out.
    bar.setNormValue(1.0f);
    row = phaseRow(bar);
    EXPECT_EQ(row[106], PhaseTempoControl::kValueColor);
    EXPECT_EQ(row[105], PhaseTempoControl::kBarColor);
    EXPECT_EQ(row[8], PhaseTempoControl::kBarColor);
    EXPECT_EQ(row[107], kPhaseBackground);

    // With the default as centre the bar runs from the centre to the value.
    bar.setMinValue(-1.0f);
    bar.setDefaultValue(0.0f);
    bar.enableDefaultAsCenter(true);
    bar.setNormValue(0.75f);
    row = phaseRow(bar);
    EXPECT_EQ(row[56], PhaseTempoControl::kDefaultColor); // D = 50
    EXPECT_EQ(row[81], PhaseTempoControl::kValueColor);   // P = 25
    EXPECT_EQ(row[70], PhaseTempoControl::kBarColor);
    EXPECT_EQ(row[40], kPhaseBackground);

    // Markers are read from the caller's vector on every draw; outside -1..1 they are skipped.
    std::vector<float> markers{-1.0f, 1.5f};
    bar.setMarkers(markers);
    bar.setNormValue(0.5f);
    row = phaseRow(bar);
    EXPECT_EQ(row[5], PhaseTempoControl::kValueColor);
    EXPECT_EQ(row[6], PhaseTempoControl::kValueColor);
    EXPECT_EQ(row[107], kPhaseBackground);
    markers = {1.0f};
    row = phaseRow(bar);
    EXPECT_EQ(row[106], PhaseTempoControl::kValueColor);
    EXPECT_EQ(row[107], PhaseTempoControl::kValueColor);
    EXPECT_EQ(row[5], kPhaseBackground);
}

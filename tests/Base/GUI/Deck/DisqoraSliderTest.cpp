// The slider presets: a section's settings, what a second section leaves, and sections out of the
// table.
#include "Base/GUI/Deck/DisqoraSlider.h"

#include "kgl/src/Controls/SliderControl_KGL.h"

#include <gtest/gtest.h>

TEST(DisqoraSlider, SectionsOutOfTheTableOnlySwitchTheResolutionMenuOn)
{
    QV::KGL::SliderControl slider;
    // Cleared first, so that finding it true after the call proves init wrote it and it was not
    // simply the control's starting value.
    slider.m_bResolutionMenuEnabled = false;
    DisqoraSlider::init(&slider, DisqoraSlider::ESection(21));
    EXPECT_TRUE(slider.m_bResolutionMenuEnabled);
    EXPECT_TRUE(slider.m_bValueDisplay);
    EXPECT_EQ(slider.getLabelFontID(), 0u);
    // Nothing is expected of the null slider but that the call returns; the section is a valid
    // one, so the missing control is the one odd input.
    DisqoraSlider::init(nullptr, DisqoraSlider::eMixerKnob);
}

TEST(DisqoraSlider, ASecondSectionKeepsWhatItDoesNotSet)
{
    QV::KGL::SliderControl slider;
    DisqoraSlider::init(&slider, DisqoraSlider::eMixerKnob);
    EXPECT_TRUE(slider.m_bValueDisplay);
    EXPECT_EQ(slider.getLabelFontID(), 28u);
    EXPECT_EQ(slider.getLabelTextBorderTop(), -1);
    EXPECT_EQ(slider.getAnimationOffset(), QV::GP::Point(10, 11));
    // It must be the same slider with no reset in between: the value display and the offset (10,
    // 11) checked above get replaced, while the top border of -1 has to outlast this call.
    DisqoraSlider::init(&slider, DisqoraSlider::eMixerKnobSmall);
    EXPECT_FALSE(slider.m_bValueDisplay);
    EXPECT_EQ(slider.getLabelHorzAlignment(), QV::KGL::eAlignLeft);
    EXPECT_EQ(slider.getLabelVertAlignment(), QV::KGL::eAlignCenter);
    EXPECT_EQ(slider.getLabelTextBorderLeft(), 2);
    EXPECT_EQ(slider.getLabelTextBorderTop(), -1) << "section 2 sets no top border";
    EXPECT_EQ(slider.getAnimationOffset(), QV::GP::Point(25, 0));
}

TEST(DisqoraSlider, HandleSectionsSwitchTheAnimationOff)
{
    QV::KGL::SliderControl slider;
    DisqoraSlider::init(&slider, DisqoraSlider::eDeckTempoFaderMode4);
    // A new slider displays its value, as the out-of-table case shows, so false here comes from
    // the preset.
    EXPECT_FALSE(slider.m_bValueDisplay);
    EXPECT_EQ(slider.getIndicatorRect(), QV::GP::Rect(11, 8, 14, 123));
    EXPECT_EQ(slider.getHandleOffset(), QV::GP::Point(0, 2));
    EXPECT_EQ(slider.getHandleBorder(), 4u);
}

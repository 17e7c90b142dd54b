/*
 * Applies a fixed look to a slider from a table with one row per section. init reads the row and
 * passes on only what it names, so a slider that gets a second preset keeps whatever the new row
 * leaves out. A caller that switches looks on a live slider has to restore those parts itself.
 */
#include "Base/GUI/Deck/DisqoraSlider.h"

#include "kgl/src/Controls/SliderControl_KGL.h"

namespace
{

// 0 in a picture field: the preset leaves that picture alone.
struct SliderPreset
{
    // Works in one direction: true turns the value text off, false leaves it as it is and does not
    // turn it on.
    bool valueDisplayOff;
    // Label: font 0 leaves the label alone; kind 0 text border top, 1 left and centred.
    uint32_t labelFont;
    // Independent of the font: a row may set a font and still leave the label's placement alone
    // with kNoLabel, as the eTempoBarSlider row does.
    int labelKind;
    int labelBorder;
    // Handed over without a test for 0, so each row has to name a picture here.
    uint32_t picture;
    bool animation;
    QV::GP::Point offset; // animation offset, or the handle offset without animation
    uint32_t dec, inc, resolution, ghost;
    // Handle presets only.
    uint32_t handleBorder, indicator;
    QV::GP::Rect indicatorRect;
};

constexpr int kBorderTop = 0;
constexpr int kLeftCentred = 1;
constexpr int kNoLabel = -1;

// Indexed by ESection, so the rows must stand in the order of the enumerators. Row 2,
// eMixerKnobSmall, turns the value text off, sets font 28, puts the label left with border 2,
// shows picture 281 at animation offset (25, 0) and ghost 271, and leaves the other three pictures
// alone.
const SliderPreset kPresets[DisqoraSlider::eSectionCount] = {
    {false, 28, kBorderTop, -1, 292, true, {10, 11}, 120, 126, 138, 141, 0, 0, {}},
    {false, 28, kBorderTop, -1, 290, true, {10, 11}, 120, 126, 138, 141, 0, 0, {}},
    {true, 28, kLeftCentred, 2, 281, true, {25, 0}, 0, 0, 0, 271, 0, 0, {}},
    {true, 28, kLeftCentred, 2, 279, true, {25, 0}, 0, 0, 0, 271, 0, 0, {}},
    {false, 28, kBorderTop, -1, 287, true, {10, 11}, 120, 126, 138, 141, 0, 0, {}},
    {false, 28, kBorderTop, -1, 286, true, {10, 11}, 120, 126, 138, 141, 0, 0, {}},
    {true, 28, kLeftCentred, 2, 233, true, {25, 0}, 0, 0, 0, 271, 0, 0, {}},
    {true, 28, kLeftCentred, 2, 280, true, {25, 0}, 0, 0, 0, 271, 0, 0, {}},
    {false, 156, kNoLabel, 0, 136, true, {14, 15}, 113, 116, 138, 137, 0, 0, {}},
    {true, 156, kLeftCentred, 2, 132, true, {26, 2}, 0, 0, 0, 134, 0, 0, {}},
    {false, 2, kBorderTop, 3, 201, true, {9, 17}, 120, 126, 138, 200, 0, 0, {}},
    {false, 2, kBorderTop, 3, 199, true, {9, 17}, 120, 126, 138, 200, 0, 0, {}},
    {true, 0, kNoLabel, 0, 53, true, {15, 5}, 120, 126, 138, 62, 0, 0, {}},
    {true, 0, kNoLabel, 0, 168, true, {15, 5}, 120, 126, 138, 175, 0, 0, {}},
    {true, 0, kNoLabel, 0, 63, true, {0, 0}, 248, 249, 138, 64, 0, 0, {}},
    {true, 0, kNoLabel, 0, 65, true, {0, 1}, 0, 0, 138, 66, 0, 0, {}},
    {false, 28, kBorderTop, -1, 287, true, {10, 1}, 120, 126, 138, 141, 0, 0, {}},
    {true, 0, kNoLabel, 0, 233, true, {0, 0}, 0, 0, 0, 271, 0, 0, {}},
    {true, 0, kNoLabel, 0, 18, false, {0, 2}, 0, 0, 0, 62, 4, 24, {11, 8, 14, 123}},
    {true, 0, kNoLabel, 0, 18, false, {1, 2}, 113, 116, 138, 62, 9, 24, {12, 8, 15, 177}},
    {true, 0, kNoLabel, 0, 18, false, {1, 2}, 0, 0, 0, 62, 1, 24, {12, 6, 15, 81}},
};

} // namespace

void DisqoraSlider::init(QV::KGL::SliderControl* slider, ESection section)
{
    if (slider == nullptr)
        return;
    slider->m_bResolutionMenuEnabled = true;
    if (section < 0 || section >= eSectionCount)
        return;
    const SliderPreset& p = kPresets[section];
    if (p.valueDisplayOff)
        slider->m_bValueDisplay = false;
    if (p.labelFont != 0)
        slider->setLabelFontID(p.labelFont);
    // kNoLabel matches neither branch, so the label stays where it was.
    if (p.labelKind == kBorderTop)
        slider->setLabelTextBorderTop(p.labelBorder);
    else if (p.labelKind == kLeftCentred)
    {
        slider->setLabelHorzAlignment(QV::KGL::eAlignLeft);
        slider->setLabelVertAlignment(QV::KGL::eAlignCenter);
        slider->setLabelTextBorderLeft(p.labelBorder);
    }
    slider->setAnimation(p.animation);
    slider->setPictureID(p.picture);
    // The same offset field means two things. Only the last three rows, the deck tempo faders, are
    // not animated and use the handle and indicator fields.
    if (p.animation)
        slider->setAnimationOffset(p.offset);
    else
    {
        slider->setHandleOffset(p.offset);
        slider->setHandleBorder(p.handleBorder);
        slider->setPictureIndicatorID(p.indicator);
        slider->setIndicatorRect(p.indicatorRect);
    }
    // With 0 the slider keeps the picture it had, from its form or from an earlier preset.
    if (p.dec != 0)
        slider->setPictureDecID(p.dec);
    if (p.inc != 0)
        slider->setPictureIncID(p.inc);
    if (p.resolution != 0)
        slider->setPictureResolutionID(p.resolution);
    if (p.ghost != 0)
        slider->setPictureGhostPointerID(p.ghost);
}

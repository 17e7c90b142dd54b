// A bar meter on a label: it stretches frame 0 of the label's panel picture over a length
// proportional to the level within the range, upward from the bottom edge or rightward from the
// left edge. The record is the label's. User-interface thread only.
#pragma once

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "mapping/api/GUIToolkit.h"

#include <cstdint>

namespace Base::GUI::Controls
{

class LevelMeterClipControl : public QV::KGL::LabelControl, public mapping::GUILevelClip
{
public:
    LevelMeterClipControl() = default;
    ~LevelMeterClipControl() override = default;

    static const char* getClassID() { return "Disqora.LevelMeterClip"; }
    static QV::KGL::Control* createControl() { return new LevelMeterClipControl(); }

    // The bar is drawn over whatever lies below it, so it covers nothing for sure.
    bool getOpaqueRegion(QV::GP::Region&) const override { return false; }
    void onDraw(QV::UIA::Picture& picture) override;

    // A value that is not a number changes nothing; negative values count as 0.
    void setRange(float range);
    void setLevel(float level);
    void setVertical(bool vertical) override;
    // ANDed with the bar's length in pixels (0xFFFFFFFE: the bar grows in steps of two).
    void setLengthMask(uint32_t mask);

    // What a control handler shows on the meter.
    void setRange(uint32_t range) override { setRange(float(range)); }
    void setLevel(uint32_t level) override { setLevel(float(level)); }
    void setEvenPixels(bool even) override { setLengthMask(even ? 0xFFFFFFFEu : 0xFFFFFFFFu); }

    float getRange() const { return m_fRange; }
    float getLevel() const { return m_fLevel; }
    bool isVertical() const { return m_bVertical; }
    uint32_t getLengthMask() const { return m_uLengthMask; }
    // The bar's rectangle for the current level, in form coordinates.
    QV::GP::Rect getBarRect() const;

private:
    float m_fRange = 100.0f;
    float m_fLevel = 0.0f;
    uint32_t m_uLengthMask = 0xFFFFFFFF;
    bool m_bVertical = false;
};

} // namespace Base::GUI::Controls

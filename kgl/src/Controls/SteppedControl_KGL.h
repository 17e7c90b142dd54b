// What the knob and the fader share: a value on a range divided into steps, with a default, the
// position on that range, the drag speeds, and the look of a background panel under a picture
// drawn either as one frame of an animation strip over the whole control or as a handle.
//
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/PanelItem_KGL.h"
#include "kgl/src/Detail/SteppedRange_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"

namespace QV::KGL
{

class SteppedControl : public Control
{
public:
    float getValue() const { return m_range.valueAt(m_fPosition); }
    uint32_t getIndex() const { return m_range.indexAt(m_fPosition); }
    float getPosition() const { return m_fPosition; }
    void setMinValue(float value);
    void setMaxValue(float value);
    void setDefaultValue(float value) { m_range.setDefault(value); }
    void setSteps(uint32_t steps);
    float getMinValue() const { return m_range.getMin(); }
    float getMaxValue() const { return m_range.getMax(); }
    float getDefaultValue() const { return m_range.getDefault(); }
    uint32_t getSteps() const { return m_range.getSteps(); }

    // NaN changes nothing.
    void setDragScale(float scale);
    void setShiftFactor(float factor);
    float getDragScale() const { return m_fDragScale; }
    float getShiftFactor() const { return m_fShiftFactor; }

    eDrawMode getBackgroundDrawMode() const { return m_background.getDrawMode(); }
    uint32_t getBackgroundPictureID() const { return m_background.getPictureID(); }
    QV::UIA::Picture* getBackgroundPicture() const { return m_background.getPicture(); }
    uint32_t getBackgroundColor() const { return m_background.getColor(); }
    void setBackgroundDrawMode(eDrawMode mode) { backgroundChanged(m_background.setDrawMode(mode)); }
    void setBackgroundPictureID(uint32_t id) { backgroundChanged(setPanelItemPictureID(m_background, id)); }
    void setBackgroundColor(uint32_t colour) { backgroundChanged(m_background.setColor(colour)); }
    void setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item)
    {
        backgroundChanged(m_background.setPanelPropertiesFrom(item));
    }
    void setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        m_background.setExternalPicture(picture, manager);
        backgroundChanged(true);
    }

    bool isTransparent() const override;
    bool getOpaqueRegion(QV::GP::Region& region) const override;
    // The handle picture's top left corner at the current position.
    virtual void getSliderPosition(int32_t& x, int32_t& y) const = 0;

protected:
    using PictureRef = DETAIL::ResourceRef<QV::UIA::Picture, PictureManager>;

    SteppedControl();
    void backgroundChanged(bool changed);

    DETAIL::PanelItem m_background;
    PictureRef m_picture;
    DETAIL::SteppedRange m_range;
    float m_fPosition = 0.0f;
    bool m_bAnimation = false;
    float m_fDragScale = 1.0f;
    float m_fShiftFactor = 0.2f;
};

} // namespace QV::KGL

// What the knob and the fader share: a value on a range divided into steps, with a default, the
// position on that range, the drag speeds, and the look of a background panel under a picture
// drawn either as one frame of an animation strip over the whole control or as a handle.
// Interface is the mapping's view of the control (the selector's or the slider's), whose range
// and position this class answers; setIndex is the control's own.
//
// User-interface thread only.
#pragma once

#include "gp/src/Region.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/PanelItem_KGL.h"
#include "kgl/src/Detail/SteppedRange_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"
#include "mapping/api/GUIToolkit.h"
#include "uia/src/draw/Picture.h"

#include <cmath>

namespace QV::KGL
{

template <class Interface>
class SteppedControl : public Control, public Interface
{
public:
    float getValue() const { return m_range.valueAt(m_fPosition); }
    uint32_t getIndex() const { return m_range.indexAt(m_fPosition); }
    float getPosition() const override { return m_fPosition; }
    void setMinValue(float value) override
    {
        if (m_range.setMin(value))
            invalidate(0);
    }
    void setMaxValue(float value) override
    {
        if (m_range.setMax(value))
            invalidate(0);
    }
    void setDefaultValue(float value) override { m_range.setDefault(value); }
    void setSteps(uint32_t steps) override
    {
        if (m_range.setSteps(steps))
            invalidate(0);
    }
    float getMinValue() const { return m_range.getMin(); }
    float getMaxValue() const { return m_range.getMax(); }
    float getDefaultValue() const { return m_range.getDefault(); }
    uint32_t getSteps() const override { return m_range.getSteps(); }

    // NaN changes nothing.
    void setDragScale(float scale)
    {
        if (!std::isnan(scale))
            m_fDragScale = scale;
    }
    void setShiftFactor(float factor)
    {
        if (!std::isnan(factor))
            m_fShiftFactor = factor;
    }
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

    bool isTransparent() const override
    {
        if (!m_background.isTransparent())
            return false;
        if (m_bAnimation && m_picture.get() != nullptr)
            return m_picture.get()->hasAlphaChannel();
        return true;
    }
    bool getOpaqueRegion(QV::GP::Region& region) const override
    {
        const QV::UIA::Picture* picture = m_picture.get();
        QV::GP::Rect opaque;
        if (!m_background.isTransparent())
            opaque = getRect();
        else if (picture == nullptr || picture->hasAlphaChannel())
            return false;
        else if (m_bAnimation)
            opaque = getRect();
        else
        {
            int32_t x = 0;
            int32_t y = 0;
            getSliderPosition(x, y);
            opaque = QV::GP::Rect(x, y, x + picture->getAnimationWidth(), y + picture->getAnimationHeight());
        }
        QV::GP::Region own(opaque.isEmpty() ? QV::GP::Rect() : opaque);
        region.expropriate(own);
        return true;
    }
    // The handle picture's top left corner at the current position.
    virtual void getSliderPosition(int32_t& x, int32_t& y) const = 0;

protected:
    using PictureRef = DETAIL::ResourceRef<QV::UIA::Picture, PictureManager>;

    SteppedControl() { setSelectable(true); }
    void backgroundChanged(bool changed)
    {
        if (!changed)
            return;
        initPanelItem(m_background);
        invalidate(0);
    }

    DETAIL::PanelItem m_background;
    PictureRef m_picture;
    DETAIL::SteppedRange m_range;
    float m_fPosition = 0.0f;
    bool m_bAnimation = false;
    float m_fDragScale = 1.0f;
    float m_fShiftFactor = 0.2f;
};

} // namespace QV::KGL

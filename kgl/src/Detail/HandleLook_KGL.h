// The look the knob and the fader share: a background panel under a picture that is drawn either
// as one frame of an animation strip over the whole control or as a handle at a point.
#pragma once

#include "gp/src/Rect.h"
#include "gp/src/Region.h"
#include "kgl/src/Detail/PanelItem_KGL.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL::DETAIL
{

inline bool isHandleLookTransparent(const PanelItem& background, const QV::UIA::Picture* picture, bool animation)
{
    if (!background.isTransparent())
        return false;
    if (animation && picture != nullptr)
        return picture->hasAlphaChannel();
    return true;
}

// The control's getSliderPosition answers the handle picture's top left corner; it is asked only for
// a handle drawn without alpha over a transparent background. False where nothing is surely opaque.
template <class SteppedControl>
bool getHandleLookOpaqueRegion(const PanelItem& background, const QV::UIA::Picture* picture, bool animation,
                               const SteppedControl& control, QV::GP::Region& region)
{
    QV::GP::Rect opaque;
    if (!background.isTransparent())
        opaque = control.getRect();
    else if (picture == nullptr || picture->hasAlphaChannel())
        return false;
    else if (animation)
        opaque = control.getRect();
    else
    {
        int32_t x = 0;
        int32_t y = 0;
        control.getSliderPosition(x, y);
        opaque = QV::GP::Rect(x, y, x + picture->getAnimationWidth(), y + picture->getAnimationHeight());
    }
    QV::GP::Region own(opaque.isEmpty() ? QV::GP::Rect() : opaque);
    region.expropriate(own);
    return true;
}

} // namespace QV::KGL::DETAIL

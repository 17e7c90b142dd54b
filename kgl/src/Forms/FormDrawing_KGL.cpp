// What a form redraws, how it draws its background and controls, and which part of it is opaque.
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL
{

namespace
{

void setToRect(QV::GP::Region& region, const QV::GP::Rect& rect)
{
    QV::GP::Region own(rect);
    region.expropriate(own);
}

} // namespace

void Form::invalidate(uint32_t)
{
    // Sets only a flag; the area is worked out in getInvalidRegion, from the visible size at that
    // time.
    m_bInvalidateAll = true;
}

void Form::invalidateRegion(const QV::GP::Region& region)
{
    QV::GP::Region::add(m_invalidRegion, m_invalidRegion, region);
}

void Form::invalidateRect(const QV::GP::Rect& rect)
{
    if (rect.isEmpty())
        return;
    invalidateRegion(QV::GP::Region(rect));
}

bool Form::getInvalidRegion(QV::GP::Region& region, uint32_t)
{
    // The whole form covers whatever was pending, so the region and the controls' aspects are
    // dropped, or they would be drawn a second time later. The answer is true even for a form
    // without a size, whose region is empty.
    if (m_bInvalidateAll)
    {
        m_invalidRegion.clear();
        m_bInvalidateAll = false;
        for (Control* control : m_controls)
            control->resetInvalidAspects();
        const QV::GP::Point visible = getVisibleSize();
        setToRect(region,
                  visible.x > 0 && visible.y > 0 ? QV::GP::Rect(0, 0, visible.x, visible.y) : QV::GP::Rect());
        return true;
    }
    region.expropriate(m_invalidRegion);
    QV::GP::Region part;
    for (Control* control : m_controls)
    {
        // A hidden control is passed over before its aspects are cleared, so they stay pending
        // until it is shown.
        if (!control->isVisible())
            continue;
        if (control->getInvalidRegion(part, control->getAndClearInvalidAspects()))
            QV::GP::Region::add(region, region, part);
    }
    return !region.isEmpty();
}

void Form::resetInvalidRegion()
{
    // Drops what is pending without reporting it, for a caller that draws the whole form anyway,
    // as FormManager::onDrawImpl does.
    m_invalidRegion.clear();
    m_bInvalidateAll = false;
    for (Control* control : m_controls)
        control->resetInvalidAspects();
}

bool Form::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    // A picture without a clip rectangle is not clipped by its fills: the form keeps its drawing,
    // whatever its size or its controls' rectangles, inside the picture.
    const bool setClip = !picture.isClipping();
    if (setClip)
    {
        // The clip is given relative to the origin. A picture of 200 x 100 with its origin at (0,
        // 40) gets the clip (0, -40, 200, 60).
        const QV::GP::Point origin = picture.getOrigin();
        picture.setClipRect(QV::GP::Rect(-origin.x, -origin.y, picture.getWidth() - origin.x,
                                         picture.getHeight() - origin.y));
    }
    // The cover regions must be up to date before the background and the controls are cut by them.
    if (m_eORBMode == eORBCached && m_bOptDataDirty)
        recalcOptData();
    onDrawBackground(picture, region);
    QV::GP::Region drawing;
    // Walks a copy, so a control's onDraw may change the list without upsetting the loop.
    for (Control* control : std::vector<Control*>(m_controls))
    {
        if (!control->isVisible() || region.testRect(control->getRect()) == QV::GP::Region::eOutside)
            continue;
        QV::GP::Region own(control->getRect());
        QV::GP::Region::intersect(drawing, region, own);
        const uint32_t layer = control->getFormLayer();
        // Removes what opaque controls in higher layers will paint over. A control in layer 2
        // loses m_coverRegions[3], which gathers layers 3 to 6; layer 6 has no region above it.
        if (m_eORBMode == eORBCached && layer <= 5)
            QV::GP::Region::sub(drawing, drawing, m_coverRegions[layer + 1]);
        if (drawing.isEmpty())
            continue;
        control->onDraw(picture, drawing);
    }
    if (setClip)
        picture.resetClipRect();
    return true;
}

void Form::onDrawBackground(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    // In this mode the opaque area is gathered afresh for each draw; in the cached mode
    // recalcOptData has filled it.
    if (m_eORBMode == eORBPerRequest)
    {
        m_coverRegions[0].clear();
        calcOpaqueControlRegion(m_coverRegions[0]);
    }
    const QV::GP::Rect background = getBackgroundRect();
    const bool skipCovered = m_eORBMode != eORBNone && !m_coverRegions[0].isEmpty();
    region.forEachRect([&](const QV::GP::Rect& rect)
                {
                    // A rectangle is left out only when opaque controls cover it entirely; one
                    // covered in part is painted whole.
                    if (!skipCovered || m_coverRegions[0].testRect(rect) != QV::GP::Region::eInside)
                        onDrawBackground(picture, background, rect);
                });
}

void Form::onDrawBackground(QV::UIA::Picture& picture, const QV::GP::Rect& background,
                            const QV::GP::Rect& clip)
{
    m_background.draw(picture, background, 0, clip);
}

bool Form::getOpaqueRegion(QV::GP::Region& region)
{
    if (!m_bTransparent)
    {
        setToRect(region,
                  m_size.x >= 1 && m_size.y >= 1 ? QV::GP::Rect(0, 0, m_size.x, m_size.y) : QV::GP::Rect());
        return true;
    }
    // A transparent form is opaque only where its controls are. A false answer from the cached or
    // the default case leaves region untouched, so the caller must not read it.
    switch (m_eORBMode)
    {
    case eORBPerRequest:
        region.clear();
        return calcOpaqueControlRegion(region);
    case eORBCached:
        if (m_bOptDataDirty)
            recalcOptData();
        if (m_coverRegions[0].isEmpty())
            return false;
        m_coverRegions[0].copyTo(region);
        return true;
    default:
        return false;
    }
}

void Form::setOptDataDirty()
{
    m_bOptDataDirty = true;
    // The container is told only for a transparent form, since getOpaqueRegion of an opaque one
    // does not depend on its controls.
    if (m_pFormContainer != nullptr && m_bTransparent)
        m_pFormContainer->onChildOptDataDirty(*this);
}

void Form::setORBMode(eORBMode mode)
{
    if (m_eORBMode == eORBCached && mode == eORBCached)
    {
        m_bOptDataDirty = true;
        if (m_pFormContainer != nullptr && m_bTransparent)
            m_pFormContainer->onChildOptDataDirty(*this);
    }
    m_eORBMode = mode;
}

bool Form::calcOpaqueControlRegion(QV::GP::Region& region) const
{
    bool any = false;
    QV::GP::Region part;
    for (const Control* control : m_controls)
    {
        if (!control->isVisible() || !control->getOpaqueRegion(part))
            continue;
        // Adds to what region already holds, so callers clear it first.
        QV::GP::Region::add(region, region, part);
        any = true;
    }
    return any;
}

void Form::recalcOptData()
{
    // Walks the controls from the last to the first and needs them sorted by rising layer. Those
    // in layer 7 and above count for no cover region.
    size_t i = m_controls.size();
    while (i > 0 && m_controls[i - 1]->getFormLayer() >= 7)
        --i;
    int layer = 6;
    m_coverRegions[6].clear();
    QV::GP::Region part;
    while (i > 0)
    {
        const Control* control = m_controls[i - 1];
        // Layer 0 takes whatever is left, which ends the loop. With layers 0, 2 and 5, region 5
        // holds the last control, regions 4 and 3 are copies of it, region 2 adds the second, and
        // region 0 holds all three.
        if (static_cast<int>(control->getFormLayer()) == layer || layer == 0)
        {
            if (control->isVisible() && control->getOpaqueRegion(part))
                QV::GP::Region::add(m_coverRegions[layer], m_coverRegions[layer], part);
            --i;
        }
        else
        {
            m_coverRegions[layer].copyTo(m_coverRegions[layer - 1]);
            --layer;
        }
    }
    // Once the controls run out, the lower regions still need the sum so far; with no controls at
    // all this empties them.
    for (; layer > 0; --layer)
        m_coverRegions[layer].copyTo(m_coverRegions[layer - 1]);
    m_bOptDataDirty = false;
}

} // namespace QV::KGL

#include "Base/GUI/Controls/ScrollableControl.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

namespace Base::GUI::Controls
{

namespace
{

using QV::GP::Point;
using QV::GP::Rect;

constexpr uint32_t kTrackColour = 0xffc8c8c8;

// The picture's origin and clip, put back when the scope ends.
class PictureState
{
public:
    explicit PictureState(QV::UIA::Picture& picture)
        : m_picture(picture), m_origin(picture.getOrigin()), m_clipping(picture.isClipping()),
          m_clip(picture.getClipRect())
    {
    }
    ~PictureState()
    {
        m_picture.setOrigin(m_origin);
        if (m_clipping)
            m_picture.setClipRect(m_clip);
        else
            m_picture.resetClipRect();
    }
    PictureState(const PictureState&) = delete;
    PictureState& operator=(const PictureState&) = delete;

    // Clips to rect within the clip in force when the state was taken.
    void clipTo(const Rect& rect) const { m_picture.setClipRect(m_clipping ? Rect::intersection(rect, m_clip) : rect); }

private:
    QV::UIA::Picture& m_picture;
    Point m_origin;
    bool m_clipping;
    Rect m_clip;
};

Rect offsetRect(const Rect& r, int dx, int dy)
{
    return Rect(r.left() + dx, r.top() + dy, r.right() + dx, r.bottom() + dy);
}

} // namespace

ScrollableControl::ScrollableControl() : ScrollablePane(getRect()) {}

ScrollableControl::~ScrollableControl() = default;

void ScrollableControl::onInit(QV::KGL::Form* form)
{
    // Flush with the control's edges: the work area starts at its top left and the bars sit on its
    // right and bottom edges, light grey tracks with the pane's handles.
    setSBBordersAll(0);
    setSBWorkAreaDist(0);
    setLayout(ScrollButtons);
    setScrollbarBGDrawMode(QV::KGL::eDrawModeColor);
    setScrollbarBGColor(kTrackColour);
    setBottomRightAreaDrawMode(QV::KGL::eDrawModeColor);
    setBottomRightAreaColor(kTrackColour);
    QV::KGL::Control::onInit(form);
    initScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
}

void ScrollableControl::onDestroy()
{
    QV::KGL::Form* form = getForm();
    deInitScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
    QV::KGL::Control::onDestroy();
}

void ScrollableControl::setPosition(const Rect& rect)
{
    if (rect == getRect())
        return;
    QV::KGL::Control::setPosition(rect);
    recalcLayout();
    invalidate(0);
}

bool ScrollableControl::releaseMouseCapture()
{
    QV::KGL::Control::releaseMouseCapture();
    return true;
}

bool ScrollableControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::KGL::kEventCaptureLost && hasMouseCapture())
        releaseMouseCapture();
    if (handleScrollablePaneEvent(id, data))
        return true;
    if (id < QV::UIA::kEventMouseButton || id > 1099)
        return QV::KGL::Control::onEvent(id, data);
    const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
    if (mouse == nullptr)
        return false;
    const Point origin = getOrigin();
    const Point content(mouse->m_iX - getRect().left() - origin.x, mouse->m_iY - getRect().top() - origin.y);
    return onMouseEvent(content, id, data);
}

bool ScrollableControl::onMouseEvent(const Point&, unsigned, QV::UIA::EventData*)
{
    return false;
}

bool ScrollableControl::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    const PictureState outer(picture);
    outer.clipTo(region.getBounds());
    {
        const PictureState formCoordinates(picture);
        const Point origin = getOrigin();
        const int dx = getRect().left() + origin.x;
        const int dy = getRect().top() + origin.y;
        const Point drawOrigin = picture.getOrigin();
        // Moving the origin carries the clip in force into content coordinates.
        picture.setOrigin(Point(drawOrigin.x + dx, drawOrigin.y + dy));
        region.forEachRect(
            [&](const Rect& rect)
            {
                const PictureState perRect(picture);
                const Rect content = offsetRect(rect, -dx, -dy);
                perRect.clipTo(content);
                onDrawVisibleArea(picture, content);
            });
    }
    // The bars in form coordinates, over whatever content lies below them.
    drawScrollablePane(picture, region);
    return true;
}

} // namespace Base::GUI::Controls

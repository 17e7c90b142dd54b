// Keeps a picture's origin and clip and puts them back when it goes, also when drawing throws.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "uia/src/draw/Picture.h"

namespace QV::UIA
{

class PictureState
{
public:
    explicit PictureState(Picture& picture)
        : m_picture(picture), m_origin(picture.getOrigin()), m_bClipping(picture.isClipping()),
          m_clip(picture.getClipRect())
    {
    }
    ~PictureState()
    {
        m_picture.setOrigin(m_origin);
        if (m_bClipping)
            m_picture.setClipRect(m_clip);
        else
            m_picture.resetClipRect();
    }
    PictureState(const PictureState&) = delete;
    PictureState& operator=(const PictureState&) = delete;

    // Narrows the clip to the rectangle (in the picture's present coordinates).
    void clipTo(const GP::Rect& rect)
    {
        m_picture.setClipRect(m_picture.isClipping() ? GP::Rect::intersection(rect, m_picture.getClipRect()) : rect);
    }
    void moveOrigin(int dx, int dy)
    {
        const GP::Point o = m_picture.getOrigin();
        m_picture.setOrigin(GP::Point(o.x + dx, o.y + dy));
    }

private:
    Picture& m_picture;
    GP::Point m_origin;
    bool m_bClipping;
    GP::Rect m_clip;
};

} // namespace QV::UIA

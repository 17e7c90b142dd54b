/*
 * Keeps one background and paints it by draw mode: nothing, a colour fill, or a picture frame
 * shown plain or stretched. Mode, colour and picture id are plain stored values, and copying them
 * from another item moves the id alone; setPictureID with a manager, or a later init, turns the id
 * into a loaded picture. Drawing, the transparency test and the size fitting use whatever picture
 * is present and treat a missing one as nothing to show.
 */
#include "kgl/src/Detail/PanelItem_KGL.h"

#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL::DETAIL
{

bool PanelItem::read(QV::GP::Stream& stream)
{
    const uint32_t version = stream.readU32();
    // A failed stream is not judged by its version number; it passes on and comes out as false at
    // the final stream check. Versions 0 and 1 share one layout.
    if (version > 1 && isStreamGood(stream))
        return rejectRecordVersion("kgl/src/Detail/PanelItem_KGL", "Invalid Panel Item resource version!",
                                   version);
    m_eDrawMode = static_cast<eDrawMode>(stream.readU32());
    m_uColor = stream.readU32();
    m_picture.read(stream);
    return isStreamGood(stream);
}

bool PanelItem::write(QV::GP::Stream& stream)
{
    stream.writeU32(1);
    stream.writeU32(m_eDrawMode);
    stream.writeU32(m_uColor);
    m_picture.write(stream);
    return isStreamGood(stream);
}

bool PanelItem::setDrawMode(eDrawMode mode)
{
    if (mode == m_eDrawMode)
        return false;
    m_eDrawMode = mode;
    return true;
}

bool PanelItem::setColor(uint32_t colour)
{
    if (colour == m_uColor)
        return false;
    m_uColor = colour;
    return true;
}

// Without a manager the id is only stored and the answer is false, which leaves the loading to
// init. With one, the old picture is released before the id changes, and a picture still held
// under the same id is not loaded again.
bool PanelItem::setPictureID(uint32_t id, PictureManager* manager, bool flag)
{
    if (id != m_picture.getID())
    {
        if (manager != nullptr)
            m_picture.release(*manager);
        m_picture.setID(id);
    }
    if (manager == nullptr || m_picture.isHeld())
        return false;
    if (id != 0)
        m_picture.load(*manager, flag);
    return true;
}

bool PanelItem::init(PictureManager* manager, bool flag)
{
    if (manager != nullptr && m_picture.isHeld() && m_picture.getHeldID() != m_picture.getID())
        m_picture.release(*manager); // an id copied in since: move to it
    // Id 0 has nothing to load and succeeds even without a manager; only an id still waiting for
    // its picture makes a null manager a failure.
    if (m_picture.getID() == 0 || m_picture.isHeld() || m_picture.isLoaded())
        return true;
    if (manager == nullptr)
        return false;
    m_picture.load(*manager, flag);
    return true;
}

void PanelItem::deInit(PictureManager* manager)
{
    if (manager != nullptr)
        m_picture.release(*manager);
}

void PanelItem::setExternalPicture(QV::UIA::Picture* picture, PictureManager*)
{
    if (m_picture.getID() != 0 && !m_picture.isHeld())
        m_picture.setID(0);
    m_picture.setExternal(picture);
}

bool PanelItem::setPanelPropertiesFrom(const PanelItem& other)
{
    bool changed = setDrawMode(other.m_eDrawMode);
    // setColor stands left of the || so that it runs even when the mode has already changed.
    changed = setColor(other.m_uColor) || changed;
    m_picture.setID(other.m_picture.getID());
    return changed;
}

bool PanelItem::isTransparent() const
{
    switch (m_eDrawMode)
    {
    case eDrawModeColor:
        // The top byte is alpha: 0xFFB0B0B0 gives 0xFF and is opaque, 0x80B0B0B0 gives 0x80 and is
        // not.
        return (m_uColor >> 24) != 0xFF;
    case eDrawModePicture:
    case eDrawModeStretched:
        return m_picture.get() == nullptr || m_picture.get()->hasAlphaChannel();
    default:
        return true;
    }
}

void PanelItem::draw(QV::UIA::Picture& target, const QV::GP::Rect& rect, uint32_t frame,
                     const QV::GP::Rect& clip) const
{
    const QV::UIA::Picture* picture = m_picture.get();
    switch (m_eDrawMode)
    {
    case eDrawModeColor:
        target.fillArea(clip.left(), clip.top(), clip.width(), clip.height(), m_uColor);
        break;
    case eDrawModePicture:
        if (picture == nullptr)
            break;
        if (rect == clip)
        {
            target.putPicture(rect.left(), rect.top(), *picture, frame, nullptr);
        }
        else
        {
            // The frame is anchored at rect, so the clip is shifted into frame coordinates: rect
            // at (10, 10) and clip (30, 20)-(50, 40) take source (20, 10)-(40, 30).
            const QV::GP::Rect source(clip.left() - rect.left(), clip.top() - rect.top(),
                                      clip.right() - rect.left(), clip.bottom() - rect.top());
            target.putPicture(clip.left(), clip.top(), *picture, frame, &source);
        }
        break;
    case eDrawModeStretched:
        if (picture != nullptr)
            target.putStretched(rect, *picture, frame, &clip);
        break;
    default:
        break;
    }
}

void PanelItem::adjustSize(QV::GP::Rect& rect) const
{
    const QV::UIA::Picture* picture = m_picture.get();
    if (picture == nullptr)
        return;
    if (m_eDrawMode == eDrawModePicture)
    {
        // Left and top stay put: a left edge of 10 and a frame 64 wide give a right edge of 74.
        rect.rb.x = rect.left() + picture->getAnimationWidth();
        rect.rb.y = rect.top() + picture->getAnimationHeight();
    }
    else if (m_eDrawMode == eDrawModeStretched)
    {
        // A direction in which the picture can be resized keeps the caller's size.
        if (!picture->isHorzResizable())
            rect.rb.x = rect.left() + picture->getAnimationWidth();
        if (!picture->isVertResizable())
            rect.rb.y = rect.top() + picture->getAnimationHeight();
    }
}

} // namespace QV::KGL::DETAIL

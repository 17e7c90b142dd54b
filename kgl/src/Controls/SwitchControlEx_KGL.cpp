/*
 * Draws a switch whose caption and centred icon follow a toggle state worked out on each draw from
 * the index, the press count or the enabled flag. The icon picture is allocated by setPictureID
 * and released by the next setPictureID or by onDestroy, with the stored id as the key for the
 * release. Presses are otherwise handled by SwitchControl.
 */
#include "kgl/src/Controls/SwitchControlEx_KGL.h"

#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL
{

SwitchControlEx::SwitchControlEx()
{
    setPressedTextOffsetX(0);
    setPressedTextOffsetY(0);
}

// The old picture is released under its old id, so this must come before the id is overwritten. A
// picture that was not obtained has no pointer and is not released.
void SwitchControlEx::setPictureID(int id)
{
    if (m_pIconPicture != nullptr && m_iIconPictureID > 0)
        releasePicture(static_cast<uint32_t>(m_iIconPictureID));
    m_pIconPicture = nullptr;
    m_iIconPictureID = id;
    if (id > 0)
    {
        m_pIconPicture = allocPicture(static_cast<uint32_t>(id));
        setText("");
    }
    invalidate(0);
}

// A negative index hides the icon in onDraw but keeps the picture loaded.
void SwitchControlEx::setIconIndex(int index)
{
    m_iIconIndex = index;
    invalidate(0);
}

void SwitchControlEx::setToggleMode(EToggleMode mode)
{
    m_eToggleMode = mode;
    invalidate(0);
}

uint32_t SwitchControlEx::getToggleState() const
{
    // A held button already counts as on, so the look changes at the press, before the index does.
    if (m_eToggleMode == eToggleWhileOn)
        return (m_uIndex != 0 || m_iClickedCount > 0) ? 1 : 0;
    if (m_eToggleMode == eToggleWhileDisabled)
        return isEnabled() ? 0 : 1;
    return 0;
}

bool SwitchControlEx::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::UIA::kEventMouseButton && data != nullptr)
    {
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        if ((mouse->m_uButton == QV::UIA::kMouseLeft || mouse->m_uButton == QV::UIA::kMouseRight) &&
            mouse->m_uAction == QV::UIA::kMouseDoublePress)
        {
            // Listeners hear of the double press before the base class handles the same event,
            // which may then treat it as a normal press. Their answer is not used.
            ControlEventData event(QV::UIA::kEventMouseButton, data);
            notifyListeners(kEventDoublePress, &event, false);
        }
    }
    return SwitchControl::onEvent(id, data);
}

void SwitchControlEx::onDestroy()
{
    if (m_pIconPicture != nullptr && m_iIconPictureID > 0)
        releasePicture(static_cast<uint32_t>(m_iIconPictureID));
    m_pIconPicture = nullptr;
    // The id is forgotten too, so a later init shows no icon until setPictureID is called again.
    m_iIconPictureID = 0;
    invalidate(0);
    SwitchControl::onDestroy();
}

void SwitchControlEx::onDraw(QV::UIA::Picture& picture)
{
    const uint32_t s = getToggleState();
    const QV::GP::Rect& r = getRect();
    // The qualified call draws only the panel part; the caption follows separately so that the
    // toggle state can choose its look.
    m_panel.DETAIL::PanelItem::draw(picture, r, getShowPicture(), r);
    drawCaption(picture, r, s != 0);
    if (m_pIconPicture == nullptr || m_iIconIndex < 0)
        return;
    const int32_t iL = m_panel.getTextBorderLeft();
    const int32_t iT = m_panel.getTextBorderTop();
    const int32_t iR = m_panel.getTextBorderRight();
    const int32_t iB = m_panel.getTextBorderBottom();
    const int32_t w = m_pIconPicture->getAnimationWidth();
    const int32_t h = m_pIconPicture->getAnimationHeight();
    // The right and bottom insets are added here, as the strips were laid out for.
    const int32_t x = (r.left() + iL) + (r.right() + iR - (r.left() + iL)) / 2 - w / 2;
    // The icon sits one pixel above the centre: for a height of 40, no insets and an icon 16 high,
    // y is 20 - 9 = 11 from the top.
    const int32_t y = (r.top() + iT) + (r.bottom() + iB - (r.top() + iT)) / 2 - (h / 2 + 1);
    // The on look is the frame after the off look, so index 4 draws frame 4 when off and 5 when
    // on.
    picture.putPicture(x, y, *m_pIconPicture, static_cast<uint32_t>(m_iIconIndex) + s, nullptr);
}

} // namespace QV::KGL

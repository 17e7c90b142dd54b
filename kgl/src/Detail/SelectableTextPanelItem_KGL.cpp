/*
 * Paints a text panel in a normal, selected or disabled look chosen anew for each draw. startDraw
 * turns the caller's two flags into state that the rest of the pass reads: the panel frame, the
 * font answered by getFontRef and the colour fills. endDraw paints the fills that lie on top and
 * resets that state. The two must be called as a pair, since startDraw may switch the draw mode
 * off and endDraw is what restores it.
 */
#include "kgl/src/Detail/SelectableTextPanelItem_KGL.h"

#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL::DETAIL
{

bool SelectableTextPanelItem::read(QV::GP::Stream& stream)
{
    if (!TextPanelItem::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (version > 1 && isStreamGood(stream))
        return rejectRecordVersion("kgl/src/Detail/SelectableTextPanelItem_KGL",
                                   "Invalid SelTextPanel Item resource version!", version);
    // Version 0 carries no further fields, so fonts, colours and flags keep the values they had
    // before the read.
    if (version == 1)
    {
        m_selectedFont.read(stream);
        m_disabledFont.read(stream);
        m_uSelectedColor = stream.readU32();
        m_uDisabledColor = stream.readU32();
        m_bDrawSelectedOnTop = stream.readU8() != 0;
        m_bDrawDisabledOnTop = stream.readU8() != 0;
    }
    return isStreamGood(stream);
}

bool SelectableTextPanelItem::write(QV::GP::Stream& stream)
{
    if (!TextPanelItem::write(stream))
        return false;
    // The field order mirrors the version 1 branch of read, so the two have to change together.
    stream.writeU32(1);
    m_selectedFont.write(stream);
    m_disabledFont.write(stream);
    stream.writeU32(m_uSelectedColor);
    stream.writeU32(m_uDisabledColor);
    stream.writeU8(m_bDrawSelectedOnTop ? 1 : 0);
    stream.writeU8(m_bDrawDisabledOnTop ? 1 : 0);
    return isStreamGood(stream);
}

bool SelectableTextPanelItem::readTextPanelItem(QV::GP::Stream& stream)
{
    m_uSelectedColor = 0;
    m_uDisabledColor = 0;
    m_bDrawSelectedOnTop = false;
    m_bDrawDisabledOnTop = false;
    // The qualified base call bypasses this class's read, which would go on to take a second
    // version number that such a record does not hold. Both state fonts keep their ids.
    return TextPanelItem::read(stream);
}

// Both state flags are false outside a startDraw and endDraw pair, so other callers get the normal
// font. A state whose own font is not loaded falls back to it too.
const FontRef& SelectableTextPanelItem::getFontRef() const
{
    if (m_bSelectedNow && m_selectedFont.isLoaded())
        return m_selectedFont;
    if (m_bDisabledNow && m_disabledFont.isLoaded())
        return m_disabledFont;
    return TextItem::getFontRef();
}

// Follows the same choice as the const overload; change both together.
FontRef& SelectableTextPanelItem::getFontRef()
{
    if (m_bSelectedNow && m_selectedFont.isLoaded())
        return m_selectedFont;
    if (m_bDisabledNow && m_disabledFont.isLoaded())
        return m_disabledFont;
    return TextItem::getFontRef();
}

void SelectableTextPanelItem::setSelectedFontID(uint32_t id, FontManager* manager, bool flag)
{
    setFontRefID(m_selectedFont, id, manager, flag);
}

void SelectableTextPanelItem::setDisabledFontID(uint32_t id, FontManager* manager, bool flag)
{
    setFontRefID(m_disabledFont, id, manager, flag);
}

bool SelectableTextPanelItem::init(PictureManager* pictureManager, FontManager* fontManager, bool flag)
{
    if (!TextPanelItem::init(pictureManager, fontManager, flag))
        return false;
    // The && stops at the first failure, so the disabled font is not tried when the selected one
    // fails.
    return initFontRef(m_selectedFont, fontManager, flag) && initFontRef(m_disabledFont, fontManager, flag);
}

void SelectableTextPanelItem::deInit(PictureManager* pictureManager, FontManager* fontManager)
{
    // Releasing needs the font manager; without it both state fonts stay as they are.
    if (fontManager != nullptr)
    {
        m_disabledFont.release(*fontManager);
        m_selectedFont.release(*fontManager);
    }
    TextPanelItem::deInit(pictureManager, fontManager);
}

void SelectableTextPanelItem::setSelectableTextPanelPropertiesFrom(const SelectableTextPanelItem& other)
{
    setTextPanelPropertiesFrom(other);
    // Only font ids are copied, as there is no manager here to load them with.
    m_selectedFont.setID(other.m_selectedFont.getID());
    m_disabledFont.setID(other.m_disabledFont.getID());
    m_uSelectedColor = other.m_uSelectedColor;
    m_uDisabledColor = other.m_uDisabledColor;
    m_bDrawSelectedOnTop = other.m_bDrawSelectedOnTop;
    m_bDrawDisabledOnTop = other.m_bDrawDisabledOnTop;
    m_bDrawSelectionUsingSelectionFont = other.m_bDrawSelectionUsingSelectionFont;
}

// 0 means no picture at all, which callers tell apart from a picture with one frame: the selected
// fill needs 0, the disabled fill accepts 0 or 1.
uint32_t SelectableTextPanelItem::panelFrameCount() const
{
    const QV::UIA::Picture* picture = getPicture();
    if (picture == nullptr)
        return 0;
    // A frame count of 0 stands for one frame.
    return picture->getNumAnimations() > 0 ? picture->getNumAnimations() : 1;
}

void SelectableTextPanelItem::startDraw(QV::UIA::Picture& target, const QV::GP::Rect&,
                                        const QV::GP::Rect& clip, bool selected, bool disabled)
{
    m_bDisabledNow = disabled;
    // Disabled wins, so at most one flag is set, and a row that is both gets frame 2.
    m_bSelectedNow = selected && !disabled;
    m_uPanelFrame = m_bDisabledNow ? 2 : (m_bSelectedNow ? 1 : 0);
    // Saved on every pass, before a fill can change the mode, because endDraw restores it
    // unconditionally.
    m_eSavedDrawMode = getDrawMode();
    const uint32_t frames = panelFrameCount();
    if (m_bSelectedNow && !m_bDrawSelectedOnTop && frames == 0)
    {
        target.fillArea(clip.left(), clip.top(), clip.width(), clip.height(), m_uSelectedColor);
        // The fill takes the panel's place; with the mode left on, PanelItem::draw would paint the
        // panel over it.
        setDrawMode(eDrawModeNone);
    }
    // A picture with one frame has none for the disabled look, so the colour replaces it. With 3
    // frames there is no fill and frame 2 is drawn.
    if (m_bDisabledNow && !m_bDrawDisabledOnTop && frames <= 1)
    {
        target.fillArea(clip.left(), clip.top(), clip.width(), clip.height(), m_uDisabledColor);
        setDrawMode(eDrawModeNone);
    }
}

void SelectableTextPanelItem::endDraw(QV::UIA::Picture& target, const QV::GP::Rect&, const QV::GP::Rect& clip)
{
    // Comes first so that the item has its own mode again whichever fills follow. The frame limits
    // below match those in startDraw, so a state is filled either under the text or over it, not
    // both.
    setDrawMode(m_eSavedDrawMode);
    const uint32_t frames = panelFrameCount();
    if (m_bSelectedNow && m_bDrawSelectedOnTop && frames == 0)
        target.fillArea(clip.left(), clip.top(), clip.width(), clip.height(), m_uSelectedColor);
    if (m_bDisabledNow && m_bDrawDisabledOnTop && frames <= 1)
        target.fillArea(clip.left(), clip.top(), clip.width(), clip.height(), m_uDisabledColor);
    m_bSelectedNow = false;
    m_bDisabledNow = false;
    m_uPanelFrame = 0;
}

void SelectableTextPanelItem::draw(QV::UIA::Picture& target, const QV::GP::Rect& rect,
                                   const QV::GP::Rect& clip, const char* text, bool selected, bool disabled)
{
    startDraw(target, rect, clip, selected, disabled);
    // Has to follow startDraw, which has just set the flag; a selected row that is also disabled
    // gives false.
    const bool selectionStyle = m_bDrawSelectionUsingSelectionFont && m_bSelectedNow;
    PanelItem::draw(target, rect, m_uPanelFrame, clip);
    drawText(target, rect, clip, text, selectionStyle, 0);
    endDraw(target, rect, clip);
}

} // namespace QV::KGL::DETAIL

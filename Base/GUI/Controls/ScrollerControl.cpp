/*
 * Splits each text into runs of one font, measures them, and moves the current item a step per
 * update call. An item's size and runs are derived from its text and the loaded fonts, so they are
 * built again whenever either changes. Offset, swing and rest describe the current item alone and
 * start afresh when the next one takes over. Drawing reads this state and changes none of it.
 */
#include "Base/GUI/Controls/ScrollerControl.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/draw/Picture.h"

namespace Base::GUI::Controls
{

ScrollerControl::ScrollerControl()
{
    invalidate(0);
}

ScrollerControl::~ScrollerControl()
{
    // A control destroyed on its form has given its fonts back in onDestroy already.
    if (QV::KGL::FontManager* manager = fontManager())
        for (FontRef& font : m_fonts)
            font.release(*manager);
}

QV::KGL::FontManager* ScrollerControl::fontManager() const
{
    return getForm() != nullptr ? getForm()->getFontManager() : nullptr;
}

void ScrollerControl::onInit(QV::KGL::Form* form)
{
    QV::KGL::Control::onInit(form);
    QV::KGL::FontManager* manager = fontManager();
    for (int slot = 0; slot < kFontSlots; ++slot)
    {
        // Loads the fonts whose ids were set before the control had a form. The items are measured
        // after the loop, when every slot has had its turn.
        if (manager != nullptr && m_fonts[slot].getID() != 0 && !m_fonts[slot].isLoaded())
            m_fonts[slot].load(*manager, false);
        m_nFontOffset[slot] = 0;
    }
    prepareItems();
}

void ScrollerControl::onDestroy()
{
    if (QV::KGL::FontManager* manager = fontManager())
        for (FontRef& font : m_fonts)
            font.release(*manager);
    QV::KGL::Control::onDestroy();
}

void ScrollerControl::addTextItem(Item& item, int font, const std::string& text) const
{
    if (text.empty() || font < 0 || font >= kFontSlots)
        return;
    Run run;
    run.font = font;
    run.text = text;
    // Without a loaded font the run is kept with size 0; it gets its real size when the items are
    // prepared again after a load.
    if (const QV::KGL::Font* f = m_fonts[font].get())
    {
        run.width = f->getStringWidth(text.c_str(), int32_t(text.size()));
        run.height = f->getCharHeight();
    }
    item.width += run.width;
    if (run.height > item.height)
        item.height = run.height;
    item.runs.push_back(std::move(run));
}

// Builds the runs from the text, starting in font 0: "ab$1cd" gives "ab" in font 0 and "cd" in
// font 1. A "$" never reaches a run, so "a$5" shows as "a5" and "$$" as nothing.
void ScrollerControl::prepareItem(int index)
{
    if (index < 0 || index >= int(m_vecItems.size()))
        return;
    Item& item = m_vecItems[size_t(index)];
    item.runs.clear();
    item.width = 0;
    item.height = 0;
    int font = 0;
    std::string run;
    const std::string& text = item.text;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '$')
        {
            run += text[i];
            continue;
        }
        if (i + 1 >= text.size())
            break; // a marker at the very end is dropped
        const char next = text[i + 1];
        if (next >= '0' && next <= '2')
        {
            addTextItem(item, font, run);
            run.clear();
            font = next - '0';
            // Steps over the digit, which belongs to the marker and must not be shown.
            ++i;
        }
        // Any other character after the marker is kept; only the "$" goes.
    }
    addTextItem(item, font, run);
}

void ScrollerControl::prepareItems()
{
    for (int i = 0; i < int(m_vecItems.size()); ++i)
        prepareItem(i);
}

int ScrollerControl::addItem(const Item& item)
{
    m_vecItems.push_back(item);
    const int index = int(m_vecItems.size()) - 1;
    prepareItem(index);
    invalidate(0);
    return index;
}

bool ScrollerControl::setItem(int index, const Item& item)
{
    if (index < 0 || index >= int(m_vecItems.size()))
        return false;
    Item& stored = m_vecItems[size_t(index)];
    // Only the fields a caller sets are compared; width, height and runs are derived here. A
    // changed item keeps its place in the animation, as nothing restarts it.
    if (stored.motion == item.motion && stored.rest == item.rest && stored.speed == item.speed &&
        stored.text == item.text)
        return true;
    stored = item;
    prepareItem(index);
    invalidate(0);
    return true;
}

bool ScrollerControl::setItem(int index, const std::string& text)
{
    if (index < 0 || index >= int(m_vecItems.size()))
        return false;
    if (m_vecItems[size_t(index)].text != text)
    {
        m_vecItems[size_t(index)].text = text;
        prepareItem(index);
        invalidate(0);
    }
    return true;
}

void ScrollerControl::setFontID(uint32_t fontID, int slot, int32_t verticalOffset)
{
    if (slot < 0 || slot >= kFontSlots)
        return;
    m_nFontOffset[slot] = verticalOffset;
    FontRef& font = m_fonts[slot];
    QV::KGL::FontManager* manager = fontManager();
    if (fontID != font.getID())
    {
        // The old font goes back while the reference still holds the old id. With no manager yet
        // only the id is stored, and onInit loads it.
        if (manager != nullptr)
            font.release(*manager);
        font.setID(fontID);
    }
    if (manager == nullptr || font.isLoaded())
        return;
    font.load(*manager, false);
    prepareItems();
    invalidate(0);
}

void ScrollerControl::restart()
{
    m_nOffset = 0;
    // The rest counter has three states: -1 means the item has not reached the middle yet, above 0
    // it is resting, and 0 means it has rested and is moving out.
    m_nRest = -1;
    m_nSwing = 0;
    m_bSwingLeft = false;
    m_bSwingDone = false;
}

void ScrollerControl::resetContent()
{
    m_vecItems.clear();
    m_nCurrent = 0;
    restart();
    invalidate(0);
}

void ScrollerControl::nextItem()
{
    ++m_nCurrent;
    if (m_nCurrent >= int32_t(m_vecItems.size()))
        m_nCurrent = 0;
    restart();
}

void ScrollerControl::update()
{
    if (m_vecItems.empty())
        return;
    if (m_nCurrent < 0 || m_nCurrent >= int32_t(m_vecItems.size()))
        m_nCurrent = 0;
    const Item& item = m_vecItems[size_t(m_nCurrent)];
    const int32_t W = getRect().width();
    const int32_t H = getRect().height();
    const int32_t offset = m_nOffset;

    if (m_nRest > 0)
    {
        // A single item is never counted down, so once it rests it stays in the middle for good.
        if (m_vecItems.size() >= 2)
            --m_nRest;
        if (item.motion == eBottomToTopSwing && item.width > W)
        {
            const int32_t swing = m_nSwing;
            const int32_t s = (item.width - W) / 2;
            // Moves right by 2 and left by 1 per call. A text 140 wide in a control 100 wide has s
            // = 20: it goes to 30 in 15 calls, to -30 in 60 more and is back at 0 after another
            // 15. With an odd s the steps of 2 from the left miss 0, so it goes right once more
            // and stops at 0 on its way left.
            m_nSwing += m_bSwingLeft ? -1 : 2;
            if (!m_bSwingLeft && m_nSwing >= s + 10)
                m_bSwingLeft = true;
            else if (m_bSwingLeft && m_nSwing <= -(s + 10))
            {
                m_bSwingLeft = false;
                m_bSwingDone = true;
            }
            if (m_nSwing != swing)
                invalidate(0);
            // The item rests until it has swung right, left and back to its place.
            if (!(m_bSwingDone && (m_nRest != 0 || m_nSwing == 0)))
                m_nRest = 1;
        }
        return;
    }

    switch (item.motion)
    {
    case eRightToLeft:
        m_nOffset -= item.speed;
        // The item is drawn at W + offset. With W 100 and width 40 it is centred at offset -70, so
        // the rest starts just past that; below -140 it has left on the left side. The check for
        // -1 keeps the rest from starting a second time on the way out.
        if (m_nOffset < -(item.width / 2 + W / 2) && m_nRest < 0)
            m_nRest = item.rest;
        if (m_nOffset < -(W + item.width))
            nextItem();
        break;
    case eBottomToTop:
    case eBottomToTopSwing:
        m_nOffset -= item.speed;
        if (m_nOffset < -(item.height / 2 + H / 2) - 1 && m_nRest < 0)
            m_nRest = item.rest;
        if (m_nOffset < -(H + item.height))
            nextItem();
        break;
    // A still item neither moves nor hands over to the next; it stays until nextItem or
    // resetContent is called.
    default: break;
    }
    if (m_nOffset != offset)
        invalidate(0);
}

QV::GP::Point ScrollerControl::getItemPosition() const
{
    if (m_nCurrent < 0 || m_nCurrent >= int32_t(m_vecItems.size()))
        return QV::GP::Point(0, 0);
    const Item& item = m_vecItems[size_t(m_nCurrent)];
    const int32_t W = getRect().width();
    const int32_t H = getRect().height();
    switch (item.motion)
    {
    case eStill: return QV::GP::Point(W / 2 - item.width / 2, H / 2 - item.height / 2 + 1);
    case eRightToLeft: return QV::GP::Point(W + m_nOffset, H / 2 - item.height / 2 + 1);
    case eBottomToTop:
    case eBottomToTopSwing: return QV::GP::Point(W / 2 - item.width / 2, H + m_nOffset + 1);
    default: return QV::GP::Point(0, 0);
    }
}

void ScrollerControl::onDraw(QV::UIA::Picture& picture)
{
    QV::KGL::Control::onDraw(picture);
    if (m_nCurrent < 0 || m_nCurrent >= int32_t(m_vecItems.size()))
        return;
    const Item& item = m_vecItems[size_t(m_nCurrent)];
    if (item.runs.empty())
        return;
    const QV::GP::Rect& r = getRect();
    const QV::GP::Point at = getItemPosition();
    int32_t runX = 0;
    for (const Run& run : item.runs)
    {
        QV::KGL::Font* font = m_fonts[run.font].get();
        const int32_t left = r.left() + at.x + runX + m_nSwing;
        // Lines up the bottoms of the runs: in an item 20 high, a run 12 high starts 8 lower, plus
        // the offset of its font slot.
        const int32_t top = r.top() + at.y + item.height - run.height + m_nFontOffset[run.font];
        // Counted before the run may be skipped, so the runs after it keep their places.
        runX += run.width;
        if (font == nullptr || left >= r.right() || top >= r.bottom())
            continue;
        font->draw(picture, left, top, r.right() - left, r.bottom() - top, run.text.c_str());
    }
}

} // namespace Base::GUI::Controls

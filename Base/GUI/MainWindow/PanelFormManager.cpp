/*
 * Keeps the main window's forms in a grid of rows and slots, and runs the floating hint bubble.
 * Adding forms fills the grid, and onLayout() derives positions and sizes from it and from the
 * stored window size, but only while m_bRowLayout is set. The row loops stop at the first null
 * slot, so the slots of a row must be filled from the left without gaps. The bubble is created by
 * showHint(), shown through the base class's overlay form and destroyed by hideHint().
 */
#include "Base/GUI/MainWindow/PanelFormManager.h"

#include "Base/GUI/Panels/TooltipControl.h"

#include "foundation/Log.h"
#include "uia/src/WindowBase.h"

#include <algorithm>

namespace Base::GUI::MainWindow
{

PanelFormManager::PanelFormManager()
{
    // Static members of the base class: the values apply to every form manager, not just this one.
    QV::KGL::FormManager::s_iHintShowTimeoutReset = 50;
    QV::KGL::FormManager::s_ptHintCtrlOfs = QV::GP::Point(10, 20);
}

PanelFormManager::~PanelFormManager()
{
    // The overlay form would delete a bubble it still holds.
    hideHint();
}

uint32_t PanelFormManager::addFormEx(QV::KGL::Form* form, unsigned row, unsigned slot, unsigned makeFill)
{
    if (form == nullptr)
        return getFormCount();
    if (row >= kRows || slot >= kSlots)
    {
        String text;
        text.format(L"Main window: form %u has no place at row %u, slot %u.", form->getID(), row, slot);
        Log::log(Log::eError, text);
        return getFormCount();
    }
    // A form placed at slot 3 while slot 2 is empty is neither counted nor laid out until the gap
    // is filled.
    m_rows[row][slot] = form;
    if (makeFill != 0)
        m_iFillRow = int(row);
    return addForm(form, form->isVisible());
}

unsigned PanelFormManager::addFormToRow(QV::KGL::Form* form, unsigned row, unsigned makeFill)
{
    // A full row counts 24 and a bad row number gives kNoSlot; both are at least kSlots, so one
    // test refuses them.
    const unsigned slot = row < kRows ? getRowFormCount(row) : kNoSlot;
    if (slot >= kSlots)
    {
        String text;
        text.format(L"Main window: row %u takes no more forms; form %u is left out.", row,
                    form != nullptr ? form->getID() : 0u);
        Log::log(Log::eError, text);
        return kNoSlot;
    }
    addFormEx(form, row, slot, makeFill);
    return slot;
}

void PanelFormManager::setRowVisible(unsigned row, bool visible, bool relayout)
{
    if (row >= kRows)
        return;
    bool changed = false;
    for (QV::KGL::Form* form : m_rows[row])
    {
        if (form == nullptr)
            break;
        if (form->isVisible() != visible)
        {
            form->setVisible(visible);
            onFormChanged(*form);
            changed = true;
        }
    }
    if (relayout && changed)
        doLayout(nullptr);
}

bool PanelFormManager::isRowVisible(unsigned row) const
{
    if (row >= kRows)
        return false;
    for (QV::KGL::Form* form : m_rows[row])
    {
        if (form == nullptr)
            break;
        if (form->isVisible())
            return true;
    }
    return false;
}

QV::KGL::Form* PanelFormManager::getRowForm(unsigned row, unsigned slot) const
{
    return row < kRows && slot < kSlots ? m_rows[row][slot] : nullptr;
}

unsigned PanelFormManager::getRowFormCount(unsigned row) const
{
    if (row >= kRows)
        return 0;
    unsigned count = 0;
    while (count < kSlots && m_rows[row][count] != nullptr)
        ++count;
    return count;
}

void PanelFormManager::setWindowSize(unsigned width, unsigned height)
{
    // Clamped before the cast, since a larger unsigned value would become a negative size. Both
    // members must be set before the layout, which reads them.
    m_iWindowWidth = int32_t(std::min(width, 0x7FFFFFFFu));
    m_iWindowHeight = int32_t(std::min(height, 0x7FFFFFFFu));
    doLayout(nullptr);
    if (QV::UIA::WindowBase* window = getWindowBase(); window != nullptr && !window->isNull())
        window->invalidate();
}

void PanelFormManager::resetForms()
{
    QV::KGL::FormManager::resetForms();
    // The rows hold plain pointers, so they are emptied along with the base class's forms; -1
    // matches no row, which leaves no fill row.
    for (auto& row : m_rows)
        row.fill(nullptr);
    m_iFillRow = -1;
}

void PanelFormManager::onLayout(QV::KGL::Form* form)
{
    if (!m_bRowLayout)
    {
        QV::KGL::FormManager::onLayout(form);
        return;
    }
    const int32_t W = m_iWindowWidth;
    const int32_t H = m_iWindowHeight;
    auto firstVisible = [this](unsigned row) -> QV::KGL::Form*
    {
        for (QV::KGL::Form* f : m_rows[row])
        {
            if (f == nullptr)
                break;
            if (f->isVisible())
                return f;
        }
        return nullptr;
    };
    int32_t fixedHeight = 0;
    for (unsigned row = 0; row < kRows; ++row)
        if (int(row) != m_iFillRow)
            if (const QV::KGL::Form* f = firstVisible(row))
                fixedHeight += f->getVisibleSize().y;
    // Rows taller than the window leave the fill row one pixel, and the rows below it move up by
    // what is missing: the last row (the footer) always ends at the window's bottom edge, over the
    // bottom of the rows above, rather than below the window or the screen.
    const int32_t fillHeight = H - fixedHeight;

    int32_t y = 0;
    for (unsigned row = 0; row < kRows; ++row)
    {
        const bool fillRow = int(row) == m_iFillRow;
        int32_t remaining = W;
        int32_t resizable = 0;
        QV::KGL::Form* lastResizable = nullptr;
        for (QV::KGL::Form* f : m_rows[row])
        {
            if (f == nullptr)
                break;
            if (!f->isVisible())
                continue;
            if (f->isResizable())
            {
                ++resizable;
                lastResizable = f;
            }
            else
                remaining -= f->getVisibleSize().x;
        }
        // The division rounds down and the last resizable form takes the rest: 1000 free pixels
        // for three forms give 333, 333 and 334. When the fixed forms are wider than the window
        // the result is negative, and each resizable form gets one pixel instead.
        const int32_t share = resizable > 0 ? remaining / resizable : 0;
        int32_t left = remaining;
        int32_t x = 0;
        int32_t rowHeight = 0;
        for (QV::KGL::Form* f : m_rows[row])
        {
            if (f == nullptr)
                break;
            if (!f->isVisible())
                continue;
            setFormPosition(f, QV::GP::Point(x, y));
            QV::GP::Point size = f->getVisibleSize();
            rowHeight = size.y;
            if (f->isResizable())
            {
                const int32_t width = std::max(f == lastResizable ? left : share, 1);
                left -= width;
                if (fillRow)
                    rowHeight = fillHeight;
                // Only the form's own height is raised to 1; rowHeight keeps its raw value for the
                // next y. With a window 300 high and fixed rows of 340 in total, fillHeight is
                // -40, the form becomes one pixel high and the next row starts 40 pixels further
                // up.
                if (width != size.x || std::max(rowHeight, 1) != size.y)
                    resizeForm(f, width, std::max(rowHeight, 1));
                size.x = width;
            }
            x += size.x;
            f->invalidate(0);
        }
        y += rowHeight;
    }
    if (QV::UIA::WindowBase* window = getWindowBase(); window != nullptr && !window->isNull())
        window->invalidate();
}

void PanelFormManager::calcPopupSpace(QV::GP::Point& space, const QV::GP::Point& at, const QV::GP::Point& size)
{
    const int32_t l = m_popupFreeLeft, t = m_popupFreeTop, r = m_popupFreeRight, b = m_popupFreeBottom;
    // An empty rectangle, as the members are by default, puts no limit on popups.
    if (l >= r || t >= b)
        return;
    // Left and top belong to the rectangle, right and bottom do not. A popup that starts inside it
    // is left unrestricted.
    if (at.x >= l && at.x < r && at.y >= t && at.y < b)
        return;
    const int32_t pl = at.x, pt = at.y, pr = at.x + size.x, pb = at.y + size.y;
    // Popups that merely touch an edge do not overlap. One that overlaps but starts outside must
    // start above or to the left, so one of the two tests below holds.
    if (pl >= pr || pt >= pb || pr <= l || pl >= r || pb <= t || pt >= b)
        return;
    const int32_t il = std::max(pl, l), it = std::max(pt, t);
    // The limit is the coordinate of the rectangle's edge, and the top edge goes first. For a
    // rectangle from (100, 200) to (900, 700), a 200 x 100 popup at (300, 150) sets space.y to
    // 200, and one at (50, 300) sets space.x to 100.
    if (at.y < it)
    {
        space.y = it;
        return;
    }
    if (at.x < il)
        space.x = il;
}

namespace
{

constexpr uint32_t kHintID = 102234;
constexpr uint32_t kHintFont = 7;
constexpr uint32_t kHintFace = 0xFF2B2D31;    // the skin's panel colour
constexpr uint32_t kHintOutline = 0xFFA0A4AA; // and its secondary text
// The bubble's bounds: at least a short word, at most a narrow column that wraps long texts.
constexpr QV::GP::Point kHintMinimum(50, 12);
constexpr QV::GP::Point kHintMaximum(220, 440);

} // namespace

void PanelFormManager::showHint(QV::GP::Point at, const std::string& text, bool first)
{
    if (!s_bFloatingTooltipsEnabled)
        return;
    if (text.empty())
    {
        hideHint();
        return;
    }
    // The answer is the title, a line feed and the text; a hint without a title drops the line.
    const std::string shown = text.front() == '\n' ? text.substr(1) : text;
    if (!m_pHint)
    {
        m_pHint = std::make_unique<Panels::TooltipControl>();
        m_pHint->setID(kHintID);
        m_pHint->setFormLayer(7);
        m_pHint->setVisible(false);
        m_pHint->setMultiLine(true);
        m_pHint->setSuppressLeadingSpacesInReadOnlyMode(true);
        m_pHint->setReadOnly(true);
        m_pHint->setFontID(kHintFont);
        m_pHint->setFace(kHintFace, kHintOutline);
        m_pHint->setTextBorderLeft(6);
        m_pHint->setTextBorderTop(5);
        m_pHint->setTextBorderRight(0);
        m_pHint->setTextBorderBottom(0);
        const QV::GP::Point corner = m_pHint->getRect().lt;
        if (m_pHint->getRect().width() != 10 || m_pHint->getRect().height() != 12)
            m_pHint->setPosition(QV::GP::Rect(corner.x, corner.y, corner.x + 10, corner.y + 12));
    }
    m_pHint->setText(shown);
    const QV::GP::Rect r = m_pHint->getRect();
    // If resizeHint() had shifted the bubble, this returns it to the requested point, and the
    // shift is worked out again below.
    if (!(r.lt == at))
        m_pHint->setPosition(QV::GP::Rect(at.x, at.y, at.x + r.width(), at.y + r.height()));
    if (!isHintVisible())
    {
        // The overlay form gets the bubble by reference while m_pHint stays its owner, so it must
        // be taken off there before m_pHint is reset.
        showOverlayControl(*m_pHint);
        m_pHint->setVisible(true);
    }
    // Comes after setText() and the move, because it measures the current text and starts from the
    // current corner.
    resizeHint(first);
    m_pHint->invalidate(0);
}

void PanelFormManager::resizeHint(bool first)
{
    if (!m_pHint)
        return;
    const QV::GP::Point area = getSize();
    // The window's size caps both bounds: in a window 160 wide the bubble may be 160 wide at most,
    // not 220.
    QV::GP::Point size = m_pHint->getOptimalSize(std::min(area.x, kHintMinimum.x), std::min(area.y, kHintMinimum.y),
                                                 std::min(area.x, kHintMaximum.x), std::min(area.y, kHintMaximum.y));
    const QV::GP::Rect current = m_pHint->getRect();
    // A refreshed text never makes the bubble shrink under the mouse.
    if (!first)
        size = QV::GP::Point(std::max(size.x, current.width()), std::max(size.y, current.height()));
    QV::GP::Rect r(current.left(), current.top(), current.left() + size.x, current.top() + size.y);
    if (area.x < 1 || area.y < 1 || r.left() < 0 || r.top() < 0 || r.right() > area.x || r.bottom() > area.y)
    {
        int left = r.left();
        int top = r.top();
        // Shifts the bubble back by its overhang: at x 700 with width 220 in a window 800 wide it
        // ends at 920, so left becomes 580. A bubble larger than the window stops at 0, keeping
        // its top left corner in view.
        if (r.right() > area.x)
            left = std::max(left + area.x - r.right(), 0);
        if (r.bottom() > area.y)
            top = std::max(top + area.y - r.bottom(), 0);
        left = std::max(left, 0);
        top = std::max(top, 0);
        r = QV::GP::Rect(left, top, left + size.x, top + size.y);
    }
    m_pHint->setPosition(r);
}

void PanelFormManager::hideHint()
{
    if (!m_pHint)
        return;
    // Another control may occupy the overlay by now; that one is left alone.
    if (isHintVisible())
        hideOverlayControl();
    m_pHint.reset();
}

bool PanelFormManager::isHintVisible() const
{
    // Having a bubble is not enough: the overlay must hold the control with its id and be visible
    // itself.
    return m_pHint && getOverlayControlID() == m_pHint->getID() && const_cast<PanelFormManager*>(this)->getOverlayForm().isVisible();
}

} // namespace Base::GUI::MainWindow

// Controls and icons in grid cells: drawing instances, hover activation of the live instances,
// icon lists, the fit-to-contents width and the header menu of columns.
#include "kgl/src/Lists/ListControlCustomControls_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the border of
// two adjoining rectangles hits only one. With left 10 and right 20, x 10 is inside and x 20 is
// outside.
bool customInside(const Rect& r, Point p)
{
    return !r.isEmpty() && p.x >= r.left() && p.x < r.right() && p.y >= r.top() && p.y < r.bottom();
}

// The callers cast the event data to MouseEventData on the strength of this test, so an id
// accepted here must come with such a record.
bool customIsMouse(uint32_t id)
{
    return id >= 1000 && id <= 1099;
}

} // namespace

ListControlCustomControls::ListControlCustomControls(int numDataColumns)
    : ListControlCustomColumns(numDataColumns)
{
}

// Frees the drawing instances of a list that goes away without onDestroy, which otherwise has
// already emptied the vector. Entries may be null, which delete accepts.
ListControlCustomControls::~ListControlCustomControls()
{
    for (Control* control : m_drawingControls)
        delete control;
}

// The index is not checked against the map, so the owner's map needs an entry for each id of
// getControlIDRange.
int ListControlCustomControls::mappedColumn(size_t index) const
{
    const int* map = getColumnIDMap();
    return map != nullptr ? map[index] : -1;
}

// Looked up in the embedded form by id at each call; no pointer to a live instance is kept here.
// Null means no embedded form or no control under that id.
Control* ListControlCustomControls::getLiveControl(int id) const
{
    Form* origin = getEmbeddedForm();
    return origin != nullptr ? origin->getControl(static_cast<uint32_t>(id)) : nullptr;
}

// Moves the control to the embedded form's corner at its own size, because getControlPosition
// later reads that size to place it again. Clearing the enabled flag is what makes
// findEnabledControl pass over it.
void ListControlCustomControls::parkControl(Control& control)
{
    const Rect r = control.getRect();
    control.setPosition(Rect(0, 0, r.width(), r.height()));
    control.setVisible(false);
    control.setEnable(false);
}

// ---- Life cycle ----

void ListControlCustomControls::onInit(Form* form)
{
    ListControlCustomColumns::onInit(form);
    // Drawing instances already present mean an earlier onInit has done this work, so a second
    // call adds no second set.
    Form* origin = getEmbeddedForm();
    if (origin == nullptr || !m_drawingControls.empty())
        return;
    const auto [first, end] = getControlIDRange();
    for (int id = first; id < end; ++id)
    {
        // Pushed even when null, so that the position in the vector stays id minus first, which
        // mappedColumn and enableControl count on.
        Control* drawing = initControl(id, true);
        m_drawingControls.push_back(drawing);
        if (drawing != nullptr)
            drawing->onInit(form);
        // An owner that gives no live instance leaves that id out of the hover machinery.
        Control* live = initControl(id, false);
        if (live == nullptr)
            continue;
        // The id is set before the control is added, since getLiveControl finds it again by that
        // id. It then waits hidden and disabled until the pointer reaches its cell.
        live->setID(static_cast<uint32_t>(id));
        origin->addControl(live);
        live->setVisible(false);
        live->setEnable(false);
        live->addEventListener(this);
    }
}

void ListControlCustomControls::onDestroy()
{
    // Taken down in reverse order of creation, each told by onDestroy before it is deleted.
    // Clearing the vector afterwards keeps the destructor from deleting them twice and lets a
    // later onInit build them anew.
    for (auto it = m_drawingControls.rbegin(); it != m_drawingControls.rend(); ++it)
        if (*it != nullptr)
        {
            (*it)->onDestroy();
            delete *it;
        }
    m_drawingControls.clear();
    ListControlCustomColumns::onDestroy();
}

// ---- Geometry and drawing ----

Rect ListControlCustomControls::getControlPosition(const Control& control, const Rect& rect)
{
    // Right-aligned and centred in height, with the control's own size kept. A 16 by 12 control in
    // a cell from x 100 to 200 and y 10 to 30 gets left 184, top 14, right 200 and bottom 26.
    const int w = control.getRect().width();
    const int h = control.getRect().height();
    const int top = rect.top() + (rect.height() - h) / 2;
    return Rect(rect.right() - w, top, rect.right(), top + h);
}

// Adds up the widths of all drawing instances mapped to the column, whether visible or not, so the
// text room does not change from row to row.
int ListControlCustomControls::getEmbeddedControlLen(int dataCol) const
{
    int length = 0;
    for (size_t i = 0; i < m_drawingControls.size(); ++i)
        if (m_drawingControls[i] != nullptr && mappedColumn(i) == dataCol)
            length += m_drawingControls[i]->getRect().width();
    return length;
}

void ListControlCustomControls::drawListCell(QV::UIA::Picture& picture, int row, int col, const Rect& rect)
{
    const int dataCol = getDataColumn(col);
    // The text is shortened to what the controls leave free, while the cell's face still covers
    // the full rectangle.
    drawListCellTextLen(picture, row, col, rect, rect.width() - getEmbeddedControlLen(dataCol));
    // Rows past the last one get the plain cell only, so the owner is not asked for icons of a row
    // that does not exist.
    if (row >= getNumRows())
        return;
    // drawControls takes each control's width off this copy, and drawIcons then works in what is
    // left, so right-aligned icons end where the controls begin.
    Rect space = rect;
    drawControls(picture, row, dataCol, space);
    drawIcons(picture, row, dataCol, space);
}

void ListControlCustomControls::drawControls(QV::UIA::Picture& picture, int, int dataCol, Rect& rect)
{
    for (size_t i = 0; i < m_drawingControls.size(); ++i)
    {
        Control* drawing = m_drawingControls[i];
        if (drawing == nullptr || mappedColumn(i) != dataCol || !drawing->isVisible())
            continue;
        const Rect position = getControlPosition(*drawing, rect);
        // The next control of the column goes to the left of this one, so the lowest id stands
        // furthest right. enableControl repeats these steps to find the same places.
        rect.rb.x = position.left();
        drawing->setPosition(position);
        drawing->onDraw(picture);
    }
}

void ListControlCustomControls::drawIcons(QV::UIA::Picture& picture, int row, int dataCol, const Rect& rect)
{
    std::vector<tIconInfo> icons;
    getIconInfo(row, dataCol, icons);
    // Two cursors run towards each other from the ends of the cell. With a cell from 0 to 100,
    // right-aligned icons 16 wide are put at 84 and then 68, left-aligned ones at 0 and then 16.
    int left = rect.left();
    int right = rect.right();
    for (const tIconInfo& icon : icons)
    {
        if (icon.m_pPicture == nullptr)
            continue;
        const int w = icon.m_pPicture->getAnimationWidth();
        const int h = icon.m_pPicture->getAnimationHeight();
        const int top = rect.top() + (rect.height() - h) / 2;
        if (icon.m_eAlignment == eAlignRight)
        {
            right -= w;
            picture.putPicture(right, top, *icon.m_pPicture, icon.m_uFrame, nullptr);
        }
        else
        {
            picture.putPicture(left, top, *icon.m_pPicture, icon.m_uFrame, nullptr);
            left += w;
        }
    }
}

int ListControlCustomControls::getOptimalColumnWidth(int col)
{
    const int w = ListControlCustomColumns::getOptimalColumnWidth(col);
    const int dataCol = getDataColumn(col);
    int widestLeft = 0;
    int widestRight = 0;
    std::vector<tIconInfo> icons;
    const int rows = getNumRows();
    for (int row = 0; row < rows; ++row)
    {
        icons.clear();
        getIconInfo(row, dataCol, icons);
        int left = 0;
        int right = 0;
        for (const tIconInfo& icon : icons)
        {
            const int width = icon.m_pPicture != nullptr ? icon.m_pPicture->getAnimationWidth() : 0;
            if (icon.m_eAlignment == eAlignLeft)
                left += width;
            else if (icon.m_eAlignment == eAlignRight)
                right += width;
        }
        widestLeft = std::max(widestLeft, left);
        widestRight = std::max(widestRight, right);
    }
    // Left icons are drawn over the start of the text, so the wider of the two counts; right icons
    // and controls need room of their own. Text 80, left icons 32, right icons 16 and controls 20
    // give 16 + 20 + 80 = 116.
    return widestRight + getEmbeddedControlLen(dataCol) + std::max(w, widestLeft);
}

bool ListControlCustomControls::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    // Rows may have been removed since the control was activated. A control whose row is gone is
    // switched off before the base draws, so that it is not painted over an empty place.
    if (Control* enabled = findEnabledControl();
        enabled != nullptr && (m_iActiveRow < 0 || m_iActiveRow >= getNumRows()))
    {
        enabled->setVisible(false);
        enabled->setEnable(false);
    }
    return ListControlCustomColumns::onDraw(picture, region);
}

// ---- Live controls ----

Control* ListControlCustomControls::findEnabledControl()
{
    // The enabled flag itself records which control is active. The first one found in id order is
    // returned.
    const auto [first, end] = getControlIDRange();
    for (int id = first; id < end; ++id)
        if (Control* live = getLiveControl(id); live != nullptr && live->isEnabled())
            return live;
    return nullptr;
}

Control* ListControlCustomControls::enableControl(uint32_t, QV::UIA::MouseEventData* data)
{
    if (data == nullptr)
        return nullptr;
    const Point point(data->m_iX, data->m_iY);
    if (!customInside(getWorkArea(), point))
        return nullptr;
    const auto [row, col] = getCellUnderPoint(point);
    if (!validRow(row) || !validCol(col))
        return nullptr;
    const int dataCol = getDataColumn(col);
    Rect rect = getCellPos(row, col);
    // Cell positions are relative to the list's scrolled content, so the list's corner and the
    // origin are taken off the point. With the list's left at 20 and origin x at -30, a pointer at
    // 150 becomes 160.
    const Point listPoint(point.x - getRect().left() - getOrigin().x,
                          point.y - getRect().top() - getOrigin().y);
    const int first = getControlIDRange().first;
    for (size_t i = 0; i < m_drawingControls.size(); ++i)
    {
        if (mappedColumn(i) != dataCol)
            continue;
        // Laid out as drawn: an id without a live instance still takes its drawing's place.
        Control* live = getLiveControl(first + static_cast<int>(i));
        const Control* sizer = live != nullptr ? live : m_drawingControls[i];
        if (sizer == nullptr)
            continue;
        const Rect position = getControlPosition(*sizer, rect);
        rect.rb.x = position.left();
        if (live == nullptr || !customInside(position, listPoint))
            continue;
        // Remembered before the control is enabled, because onControlEvent passes this row to the
        // owner and onDraw checks it against the row count.
        m_iActiveRow = row;
        live->setPosition(position);
        // The owner sets the control up for this row while it is still hidden, so the state of the
        // row it served before does not show.
        prepareEnableControl(live, row, dataCol);
        live->setVisible(true);
        live->setEnable(true);
        return live;
    }
    return nullptr;
}

bool ListControlCustomControls::staysControlEnabled(uint32_t id, QV::UIA::EventData* data,
                                                    const Control& control) const
{
    // Capture is asked first: a control being dragged stays active outside its cell and also
    // through its own value changes.
    Form* origin = getEmbeddedForm();
    if (origin != nullptr && origin->getMouseCaptureControl() == &control)
        return true;
    // Without capture a changed value ends the activation; the next mouse event over the cell can
    // start it again through enableControl.
    if (id == kControlEventValueChanged)
        return false;
    if (!customIsMouse(id) || data == nullptr)
        return true;
    const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
    const Point point(mouse->m_iX, mouse->m_iY);
    if (!customInside(getWorkArea(), point))
        return false;
    const auto [row, col] = getCellUnderPoint(point);
    if (!validRow(row) || !validCol(col))
        return false;
    const Point listPoint(point.x - getRect().left() - getOrigin().x,
                          point.y - getRect().top() - getOrigin().y);
    return customInside(control.getRect(), listPoint);
}

bool ListControlCustomControls::sendMappedEvent(uint32_t id, QV::UIA::EventData* data, Control& control)
{
    // Only mouse records carry a point: a key or other event goes on as it is.
    if (!customIsMouse(id) || data == nullptr)
        return control.sendEvent(id, data);
    auto* mouse = static_cast<QV::UIA::MouseEventData*>(data);
    const int32_t x = mouse->m_iX;
    const int32_t y = mouse->m_iY;
    // The live control lives in the embedded form's coordinates, so the point is shifted for the
    // call and put back afterwards. The caller then finds its own record unchanged.
    mouse->m_iX = x - getRect().left() - getOrigin().x;
    mouse->m_iY = y - getRect().top() - getOrigin().y;
    const bool result = control.sendEvent(id, data);
    mouse->m_iX = x;
    mouse->m_iY = y;
    return result;
}

bool ListControlCustomControls::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id != kControlEventValueChanged && (id < 1000 || id > 1100))
        return ListControlCustomColumns::onEvent(id, data);
    Control* enabled = findEnabledControl();
    Form* form = getForm();
    Form* origin = getEmbeddedForm();
    const bool captured = form != nullptr && form->getMouseCaptureControl() != nullptr;
    const bool enabledHolds =
        enabled != nullptr && origin != nullptr && origin->getMouseCaptureControl() == enabled;
    // Somebody else holds the mouse, for instance a scrollbar in mid-drag, so no live control may
    // be activated or fed until that ends.
    if (captured && !enabledHolds)
        return ListControlCustomColumns::onEvent(id, data);
    if (enabled == nullptr)
    {
        // No hover activation while a cell is being edited, as the live control would take the
        // pointer from the editor.
        if (!isInEditMode() && customIsMouse(id) && data != nullptr)
            if (Control* live = enableControl(id, static_cast<QV::UIA::MouseEventData*>(data)))
            {
                invalidate(0);
                return sendMappedEvent(id, data, *live);
            }
        return ListControlCustomColumns::onEvent(id, data);
    }
    // The control still gets this event after it has been parked, so it can notice that the
    // pointer has left. The list itself sees mouse events again from the next one on.
    if (enabled->isEnabled() && !staysControlEnabled(id, data, *enabled))
        parkControl(*enabled);
    return sendMappedEvent(id, data, *enabled);
}

bool ListControlCustomControls::onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data)
{
    const auto [first, end] = getControlIDRange();
    const int id = static_cast<int>(controlID);
    if (eventID == kControlEventValueChanged && id >= first && id < end)
    {
        // The id gives the data column and m_iActiveRow the row, since one live instance serves
        // all rows of its column.
        onEmbeddedControlEvent(id, data, m_iActiveRow, mappedColumn(static_cast<size_t>(id - first)));
        return true;
    }
    return ListControlCustomColumns::onControlEvent(controlID, eventID, data);
}

// ---- Header menu ----

void ListControlCustomControls::createColumnContextMenu(PopupMenu& menu) const
{
    // Runs over data columns, not view columns, so hidden ones are listed too and can be shown
    // again. An empty text from the owner keeps a column out of the menu.
    for (int dataCol = 0; dataCol < m_iNumDataColumns; ++dataCol)
    {
        const std::string text = getPopupMenuEntry(dataCol);
        if (text.empty())
            continue;
        // The data column travels as the entry's id and is what onColumnContextMenuClicked
        // expects; the entry's index differs from it once a column has been left out.
        const int index = menu.addEntry(text.c_str(), nullptr, dataCol);
        menu.setState(index, isColumnEnabled(dataCol) ? 1 : 2);
    }
}

void ListControlCustomControls::onColumnContextMenuClicked(int dataCol)
{
    enableColumn(dataCol, !isColumnEnabled(dataCol));
}

bool ListControlCustomControls::inHeader(const Point& point) const
{
    const auto [row, col] = getCellUnderPoint(point);
    // The header is reported as row -1, and the column must be valid as well, so the space beyond
    // the last heading does not count.
    return row == -1 && validCol(col);
}

} // namespace QV::KGL::DETAIL

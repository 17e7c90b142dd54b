/*
 * Shows a list of entries, some leading to sub-menus, follows the mouse over the open cascade and
 * reports the chosen entry to listeners. popup() measures and places a menu; the first one opened
 * becomes m_pMasterPopup, the root that draws its sub-menus and whose rectangle grows to cover
 * them. For a mouse event walkCascade() finds the menu under the pointer and findMenuEntry() the
 * row, and selectEntry() stores the choice, closes the cascade and then notifies. That order
 * matters, since a listener may delete the menu. Entries own their sub-menus, which use the root's
 * font and form.
 */
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cmath>

namespace QV::KGL
{

// The defaults for new menus. Each menu copies them when it is built, so a later init() reaches an
// existing menu only through reloadDefaults().
uint32_t PopupMenu::s_uIDFont = 1;
uint32_t PopupMenu::s_colorBackground = 0xFFB0B0B0;
uint32_t PopupMenu::s_colorSelection = 0xFFFFFFFF;
uint32_t PopupMenu::s_colorShadow = 0xFF0F0F0F;
uint32_t PopupMenu::s_colorContent = 0xFFF0F0F0;
bool PopupMenu::s_bUseSelectionFont = false;
// Shared by all menus: the root of the open cascade, or nullptr. Tracking, redrawing and closing
// start from here, whichever menu was called.
PopupMenu* PopupMenu::m_pMasterPopup = nullptr;
// The menu whose row was last pointed at; closeMenu() takes the entry to choose from it.
PopupMenu* PopupMenu::m_pLastHighLightedPopup = nullptr;

namespace
{

// Left and top edges count, right and bottom do not: a rectangle from 10 to 20 holds 10 but not
// 20, so a point on a shared edge belongs to one neighbour.
bool holds(const QV::GP::Rect& r, QV::GP::Point p)
{
    return !r.isEmpty() && p.x >= r.left() && p.x < r.right() && p.y >= r.top() && p.y < r.bottom();
}

// The union of two rectangles; an empty one does not count.
QV::GP::Rect unite(const QV::GP::Rect& a, const QV::GP::Rect& b)
{
    // Without this an unset rectangle at 0,0 would stretch the union to the origin;
    // calculateCascadeArea() relies on it, as its area starts empty.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return QV::GP::Rect(std::min(a.left(), b.left()), std::min(a.top(), b.top()),
                        std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

} // namespace

PopupMenu::PopupMenu()
    : m_colorBackground(s_colorBackground), m_colorSelection(s_colorSelection), m_colorShadow(s_colorShadow),
      m_colorContent(s_colorContent), m_bUseSelectionFont(s_bUseSelectionFont)
{
    setFormLayer(7);
    reloadDefaults();
}

PopupMenu::~PopupMenu()
{
    // An open menu leaves the window's overlay form, which must not keep a pointer to it.
    if (m_pMasterPopup == this)
        closeCascade();
    else if (m_bOverlay)
        close(false);
    if (m_pMasterPopup == this)
        m_pMasterPopup = nullptr;
    if (m_pLastHighLightedPopup == this)
        m_pLastHighLightedPopup = nullptr;
    // Comes last because closing the cascade walks the sub-menus that are deleted here.
    clear();
}

void PopupMenu::init(uint32_t fontID, uint32_t background, uint32_t selection, uint32_t shadow,
                     uint32_t content, bool useSelectionFont)
{
    s_uIDFont = fontID;
    s_colorBackground = background;
    s_colorSelection = selection;
    s_colorShadow = shadow;
    s_colorContent = content;
    s_bUseSelectionFont = useSelectionFont;
}

void PopupMenu::reloadDefaults()
{
    m_colorBackground = s_colorBackground;
    m_colorSelection = s_colorSelection;
    m_colorShadow = s_colorShadow;
    m_colorContent = s_colorContent;
    m_bUseSelectionFont = s_bUseSelectionFont;
    setFontID(static_cast<int>(s_uIDFont));
}

FontManager* PopupMenu::rootFontManager()
{
    Form* form = getRootForm();
    return form != nullptr ? form->getFontManager() : nullptr;
}

// Without a reachable font manager just the id is stored, and onInit() loads the font later. Id 0
// loads nothing.
void PopupMenu::setFontID(int id)
{
    FontManager* manager = rootFontManager();
    const auto newID = static_cast<uint32_t>(id);
    // The old font goes back before the id changes, while the reference still names it.
    if (newID != m_font.getID() && m_font.isHeld() && manager != nullptr)
        m_font.release(*manager);
    m_font.setID(newID);
    if (manager != nullptr && newID != 0 && !m_font.isLoaded())
        m_font.load(*manager, false);
}

// Entries.

int PopupMenu::addEntry()
{
    // Owned by this menu until clear() deletes it.
    m_entries.push_back(new Entry());
    return getEntryCount() - 1;
}

int PopupMenu::addEntry(const char* label, const char* caption, int userData)
{
    const int index = addEntry();
    setString(index, label, caption);
    m_entries.back()->userData = userData;
    return index;
}

int PopupMenu::addSeparator()
{
    const int index = addEntry();
    setSeparator(index);
    return index;
}

bool PopupMenu::setString(int index, const char* label, const char* caption)
{
    if (!validIndex(index))
        return false;
    Entry& e = *m_entries[static_cast<size_t>(index)];
    e.text = label != nullptr ? label : "";
    // A null caption repeats the label, while an empty one stays empty: a button showing this
    // entry would then have no text.
    e.caption = caption != nullptr ? caption : e.text;
    return true;
}

bool PopupMenu::setUserData(int index, int userData)
{
    if (!validIndex(index))
        return false;
    m_entries[static_cast<size_t>(index)]->userData = userData;
    return true;
}

bool PopupMenu::disableEntry(int index, bool disabled)
{
    if (!validIndex(index))
        return false;
    m_entries[static_cast<size_t>(index)]->disabled = disabled;
    return true;
}

bool PopupMenu::setState(int index, int state)
{
    if (!validIndex(index))
        return false;
    m_entries[static_cast<size_t>(index)]->state = state;
    return true;
}

// An index out of range gives 0, the same as an entry without a state.
int PopupMenu::getState(int index) const
{
    return validIndex(index) ? m_entries[static_cast<size_t>(index)]->state : 0;
}

// A separator is an entry that is both disabled and without text; drawTextContent() draws its line
// for exactly that pair.
bool PopupMenu::setSeparator(int index)
{
    if (!validIndex(index))
        return false;
    m_entries[static_cast<size_t>(index)]->text.clear();
    m_entries[static_cast<size_t>(index)]->disabled = true;
    return true;
}

// Looks through the sub-menus at every level down to the limit, comparing pointers. The menu it is
// called on is not compared, which is why setSubMenu() tests the root separately.
bool PopupMenu::holdsInTree(const PopupMenu* menu, int depth) const
{
    if (depth > kMaxDepth)
        return true; // too deep counts as held: nothing is added below
    for (const Entry* e : m_entries)
        if (e->subMenu != nullptr && (e->subMenu == menu || e->subMenu->holdsInTree(menu, depth + 1)))
            return true;
    return false;
}

void PopupMenu::setRootOfTree(PopupMenu* root, int depth)
{
    // Set before the depth test, so the first menu beyond the limit still learns its root.
    m_pRoot = root;
    if (depth > kMaxDepth)
        return;
    for (Entry* e : m_entries)
        if (e->subMenu != nullptr)
            e->subMenu->setRootOfTree(root, depth + 1);
}

// On success the entry owns the menu and clear() will delete it; on false it stays with the
// caller. A menu that already has sub-menus may be attached, as they all get the new root.
bool PopupMenu::setSubMenu(int index, PopupMenu* menu)
{
    if (!validIndex(index) || menu == nullptr)
        return false;
    PopupMenu* root = getRoot();
    // A cycle or a menu held twice would be walked for ever and deleted twice.
    if (menu == this || menu == root || menu->holdsInTree(this, 0) || root->holdsInTree(menu, 0))
        return false;
    m_entries[static_cast<size_t>(index)]->subMenu = menu;
    menu->setRootOfTree(root, 0);
    return true;
}

// The first match wins when several entries carry the same value; sub-menus are not searched.
int PopupMenu::findIdxFromUserData(int userData) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->userData == userData)
            return static_cast<int>(i);
    return -1;
}

// One entry with a state is enough to indent the whole menu, so that the labels stay aligned.
bool PopupMenu::containsStateItems() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry* e) { return e->state != 0; });
}

// Deletes the entries with their sub-menus; each sub-menu's destructor clears its own in turn.
// Pointers to entries or sub-menus obtained earlier end here.
void PopupMenu::clear()
{
    m_iSelected = -1;
    m_iHighlighted = -1;
    for (Entry* e : m_entries)
    {
        delete e->subMenu;
        delete e;
    }
    m_entries.clear();
}

// With false this menu keeps its entries, and the sub-menus stay attached but are emptied; with
// true its own entries go as well.
void PopupMenu::deleteSubMenus(bool deleteThem)
{
    for (Entry* e : m_entries)
        if (e->subMenu != nullptr)
            e->subMenu->deleteSubMenus(true);
    if (deleteThem)
        clear();
}

// Measuring.

int PopupMenu::getLineHeight() const
{
    // A character height of 12 and a spacing of 2 give 14. Without a font 10 stands in for the
    // character height, as it does in drawTextContent().
    const Font* font = getRootFont();
    return font != nullptr ? font->getCharHeight() + m_iLineSpacing : m_iLineSpacing + 10;
}

int PopupMenu::getLongestLine() const
{
    const Font* font = getRootFont();
    int longest = 0;
    for (const Entry* e : m_entries)
    {
        int width = font != nullptr ? font->getStringWidth(e->text.c_str(), -1) : 0;
        // Room for the arrow that marks a sub-menu, so a long label does not run under it.
        if (e->subMenu != nullptr)
            width += 4 + 2 * m_iSymbolSize;
        longest = std::max(longest, std::max(width, 0));
    }
    return longest;
}

void PopupMenu::getContentSize(int& width, int& height) const
{
    // With a longest line of 80, a symbol size of 8, an inset of 4 and at least one state, the
    // width is 80 + 13 + 8 = 101. The state column and the insets must match those in
    // drawTextContent(), or labels are cut. An empty menu measures 0 by 0.
    width = getLongestLine() + (containsStateItems() ? m_iSymbolSize + 5 : 0) +
            (getEntryCount() > 0 ? 2 * m_iTextInset : 0);
    height = getEntryCount() * getLineHeight();
}

void PopupMenu::getPercentVisible(float& x, float& y) const
{
    int cw = 0;
    int ch = 0;
    getContentSize(cw, ch);
    // The visible share, at most 1: a content height of 200 in an area of 50 gives 0.25. The test
    // for zero also keeps the division from failing on an empty menu.
    y = ch < m_contentRect.height() || ch <= 0
            ? 1.0f
            : static_cast<float>(m_contentRect.height()) / static_cast<float>(ch);
    x = cw < m_contentRect.width() || cw <= 0
            ? 1.0f
            : static_cast<float>(m_contentRect.width()) / static_cast<float>(cw);
}

Font* PopupMenu::getRootFont() const
{
    // Sub-menus are measured and drawn with the root's font; m_pRoot is null on the root itself.
    const PopupMenu* root = m_pRoot != nullptr ? m_pRoot : this;
    return root->m_font.get();
}

Form* PopupMenu::getRootForm()
{
    return getRoot()->getForm();
}

bool PopupMenu::AnySubMenusInvalidInt() const
{
    if (getInvalidAspects() != 0)
        return true;
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry* e)
                       { return e->subMenu != nullptr && e->subMenu->AnySubMenusInvalidInt(); });
}

// Showing and closing.

QV::GP::Rect PopupMenu::calcPopupPos(QV::GP::Point& point, const QV::GP::Point& size,
                                     const QV::GP::Point& area)
{
    // Works in this order: limit the height, add the scroll bar, settle the width, push the box
    // back into the area, then derive the content rectangle from the result.
    int32_t left = point.x;
    int32_t top = point.y;
    int32_t w = size.x;
    int32_t h = size.y;
    m_bHasScrollBar = false;
    if (m_iMaxHeight != -1 && m_iMaxHeight < h)
    {
        h = m_iMaxHeight;
        m_bHasScrollBar = true;
    }
    if (area.y < h)
    {
        h = std::max(area.y, 0);
        m_bHasScrollBar = true;
    }
    // The bar widens the box instead of taking room from the text; a fixed width, when set,
    // overrides that.
    if (m_bHasScrollBar)
        w += m_iScrollBarWidth + m_iMargin;
    int32_t width = m_iFixedWidth != -1 ? m_iFixedWidth : w;
    // The minimum is applied before the area's limit, so in a narrow area the area wins.
    width = std::max(width, m_iMinWidth);
    width = std::min(width, std::max(area.x, 0));
    int32_t right = left + width;
    int32_t bottom = top + h;
    // Shifts the box and keeps its size: in an area 800 wide, a box 100 wide at 750 would end at
    // 850, so it moves to 700..800.
    if (right > area.x)
    {
        left -= right - area.x;
        right = area.x;
    }
    // Catches a point left of the area: from -20 to 80 becomes 0 to 100. The width was limited to
    // the area, so this cannot push the right edge out again.
    if (left < 0)
    {
        right -= left;
        left = 0;
    }
    if (bottom > area.y)
    {
        top -= bottom - area.y;
        bottom = area.y;
    }
    if (top < 0)
    {
        bottom -= top;
        top = 0;
    }
    m_contentRect = QV::GP::Rect(left + m_iMargin, top + m_iMargin, right - m_iMargin,
                                 bottom - m_iMargin - m_iShadowSize);
    // Leaves the strip in which drawScrollBars() places the bar.
    if (m_bHasScrollBar)
        m_contentRect.rb.x -= m_iScrollBarWidth + m_iMargin;
    m_scrollOffset = QV::GP::Point();
    setScrollOffset(QV::GP::Point());
    return QV::GP::Rect(left, top, right, bottom);
}

// The root is the control the form knows for the cascade, so its rectangle has to cover the
// sub-menus too. The root has no m_pRoot, which ends the recursion.
void PopupMenu::extendRootMenuPos(QV::GP::Rect rect)
{
    const QV::GP::Rect united = unite(rect, getRect());
    setPosition(united);
    if (m_pRoot != nullptr)
        m_pRoot->extendRootMenuPos(united);
}

void PopupMenu::popup(QV::GP::Point point, Form* form, bool overlay, bool capture)
{
    // While this is above zero onRelease() swallows releases, so letting go of the press that
    // opened the menu does not choose an entry. onEvent() counts it down, and a new press clears
    // it at once.
    m_iReleaseGuard = 7;
    m_bOverlay = overlay;
    // Sub-menus are opened this way, without a form: they use the root's.
    if (form == nullptr)
    {
        form = getRootForm();
        m_bOverlay = false;
    }
    FormManager* manager = nullptr;
    if (m_bOverlay)
    {
        FormContainer* container = form != nullptr ? form->getFormContainer() : nullptr;
        ManagerContainer* windowSide = container != nullptr ? container->getManagerContainer() : nullptr;
        manager = windowSide != nullptr ? windowSide->getFormManager() : nullptr;
        if (manager == nullptr || m_pRoot != nullptr)
        {
            // No window to overlay (or a sub-menu): the menu opens in its own form.
            m_bOverlay = false;
        }
        else
        {
            // The overlay is placed in window coordinates, while the caller's point belongs to its
            // form.
            form->translatePointToWindow(point);
            manager->showOverlayControl(*this);
        }
    }
    int w = 0;
    int h = 0;
    getContentSize(w, h);
    // A content of 101 by 70 with a shadow of 4 and margins of 3 needs a box of 111 by 80.
    const QV::GP::Point size(w + m_iShadowSize + 2 * m_iMargin, h + m_iShadowSize + 2 * m_iMargin);
    // Asked for after showOverlayControl(), which moves an overlay menu to the window's overlay
    // form.
    Form* rootForm = getRootForm();
    // Without a form the menu's own size serves as the area, so nothing is cut off.
    QV::GP::Point area = rootForm != nullptr ? rootForm->getVisibleSize() : size;
    if (m_bOverlay && manager != nullptr)
        manager->calcPopupSpace(area, point, size);
    m_popupRect = calcPopupPos(point, size, area);
    if (m_pRoot == nullptr)
        setPosition(m_popupRect);
    else
        m_pRoot->extendRootMenuPos(m_popupRect);
    m_bOpen = true;
    // The menu opens with the entry chosen last highlighted, or with none at -1.
    m_iHighlighted = m_iSelected;
    // A sub-menu stops here: the cascade has its root, and that root keeps the mouse. The capture
    // argument then has no effect, and the caller must redraw.
    if (m_pMasterPopup != nullptr)
        return;
    m_pMasterPopup = this;
    if (capture)
        setMouseCapture();
    redrawCascade();
}

void PopupMenu::close(bool clearMaster)
{
    // Falls before the capture is let go, so a kEventCaptureLost arriving from here on finds the
    // menu closed and sends no further event.
    m_bOpen = false;
    if (hasMouseCapture())
        releaseMouseCapture();
    // Has to come before m_pMasterPopup is cleared, since the redraw starts from it.
    redrawCascade();
    if (m_bOverlay)
    {
        // Cleared first, so a second close() does not hide the overlay again.
        m_bOverlay = false;
        Form* form = getRootForm();
        FormContainer* container = form != nullptr ? form->getFormContainer() : nullptr;
        ManagerContainer* windowSide = container != nullptr ? container->getManagerContainer() : nullptr;
        if (windowSide != nullptr && windowSide->getFormManager() != nullptr)
            windowSide->getFormManager()->hideOverlayControl();
    }
    // Sub-menus are closed with false, which leaves the rest of the cascade working.
    if (clearMaster)
        m_pMasterPopup = nullptr;
    m_pLastHighLightedPopup = nullptr;
}

void PopupMenu::closeSubMenus()
{
    for (Entry* e : m_entries)
        if (e->subMenu != nullptr)
        {
            e->subMenu->close(false);
            e->subMenu->closeSubMenus();
        }
    m_pLastHighLightedPopup = nullptr;
}

// Closes the open cascade whichever menu it is called on. It notifies nobody; callers send the
// closed event themselves.
void PopupMenu::closeCascade()
{
    // A local copy, because close(true) clears the shared pointer.
    PopupMenu* root = m_pMasterPopup;
    if (root == nullptr)
        return;
    if (root->hasMouseCapture())
        root->releaseMouseCapture();
    root->closeSubMenus();
    root->close(true);
    m_pMasterPopup = nullptr;
    m_pLastHighLightedPopup = nullptr;
}

void PopupMenu::closeMenu(bool choose)
{
    // With choose set the highlighted entry is tried first. If it is taken, selectEntry() has
    // already closed the cascade and sent the events; a separator or a sub-menu's entry is
    // refused, and the menu then closes without a choice.
    if (choose && m_pLastHighLightedPopup != nullptr)
    {
        std::weak_ptr<int> life = m_pLife;
        if (selectEntry(m_pLastHighLightedPopup, m_pLastHighLightedPopup->m_iHighlighted, 0, nullptr) ||
            life.expired())
            return;
    }
    closeCascade();
    ControlEventData closed(0, nullptr);
    notifyListeners(kEventMenuClosed, &closed, false);
}

void PopupMenu::redrawCascade()
{
    PopupMenu* root = m_pMasterPopup;
    if (root == nullptr || root->getForm() == nullptr)
        return;
    QV::GP::Rect area;
    root->calculateCascadeArea(area);
    // Adds the rectangle the root had at onInit(), which may lie outside the popups.
    area = unite(area, root->m_originalPos);
    root->getForm()->invalidateRect(area);
}

void PopupMenu::calculateCascadeArea(QV::GP::Rect& area) const
{
    // Counts closed sub-menus as well: m_popupRect outlives the closing, so the place a menu has
    // just left is repainted.
    area = unite(area, m_popupRect);
    for (const Entry* e : m_entries)
        if (e->subMenu != nullptr)
            e->subMenu->calculateCascadeArea(area);
}

// Selection.

bool PopupMenu::selectEntry(PopupMenu* menu, int index, uint32_t eventID, QV::UIA::EventData* data)
{
    if (menu == nullptr || !menu->validIndex(index))
        return false;
    Entry& entry = *menu->m_entries[static_cast<size_t>(index)];
    // Separators cannot be chosen, nor can entries that lead to a sub-menu. The cascade stays open
    // on false.
    if (entry.disabled || entry.subMenu != nullptr)
        return false;
    if (PopupMenu* root = m_pMasterPopup)
    {
        // Wipes the selection in the whole cascade so that a single entry is selected at a time;
        // it must run before the new index is stored.
        root->m_iSelected = -1;
        for (Entry* e : root->m_entries)
            if (e->subMenu != nullptr)
                e->subMenu->resetSelectionCascade();
    }
    menu->m_iSelected = index;
    // The states 1 and 2 swap on each choice; other values, such as 0 for an entry without a mark,
    // stay.
    if (entry.state == 1)
        entry.state = 2;
    else if (entry.state == 2)
        entry.state = 1;
    redrawCascade();
    // Closed before anyone is told, so a listener may open another menu at once.
    closeCascade();
    // A listener may rebuild the form and delete this menu with it.
    std::weak_ptr<int> life = m_pLife;
    PopupMenuEventData chosen(eventID, data, index, menu);
    notifyListeners(kControlEventValueChanged, &chosen, false);
    // Nothing of this object may be touched once it has expired. The answer is still true, because
    // the entry was chosen.
    if (life.expired())
        return true;
    ControlEventData closed(eventID, data);
    notifyListeners(kEventMenuClosed, &closed, false);
    return true;
}

bool PopupMenu::onSelectEntry(QV::GP::Point point, uint32_t eventID, QV::UIA::EventData* data)
{
    PopupMenu* member = walkCascade(point);
    if (member == nullptr)
        return false;
    return selectEntry(member, member->findMenuEntry(point), eventID, data);
}

// A selection in this menu comes before one in a sub-menu; below, the first found in entry order
// counts. Nothing selected gives nullptr.
PopupMenu* PopupMenu::getSelectedMenu()
{
    if (m_iSelected != -1)
        return this;
    for (Entry* e : m_entries)
        if (e->subMenu != nullptr)
            if (PopupMenu* found = e->subMenu->getSelectedMenu())
                return found;
    return nullptr;
}

void PopupMenu::resetSelectionCascade()
{
    m_iSelected = -1;
    for (Entry* e : m_entries)
        if (e->subMenu != nullptr)
            e->subMenu->resetSelectionCascade();
}

bool PopupMenu::selectCascadeEntryFromUserData(int userData)
{
    // Clears the whole tree under this menu, so a failed search leaves nothing selected. An entry
    // is compared before its own sub-menu is searched, and no event is sent.
    resetSelectionCascade();
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries[i]->userData == userData)
        {
            m_iSelected = static_cast<int32_t>(i);
            return true;
        }
        if (m_entries[i]->subMenu != nullptr &&
            m_entries[i]->subMenu->selectCascadeEntryFromUserData(userData))
            return true;
    }
    return false;
}

// Joins the labels down to the selected entry: "Open" selected in the sub-menu of "File" gives
// ":File:Open", since the sub-menu returns ":Open" and this level puts ":File" in front. No
// selection gives ":" alone, which is how the caller in the recursion recognises an empty branch.
void PopupMenu::getSelectedMenuAsPath(std::string& path)
{
    path.clear();
    path += ":";
    if (validIndex(m_iSelected))
    {
        path += m_entries[static_cast<size_t>(m_iSelected)]->text;
        return;
    }
    for (Entry* e : m_entries)
    {
        if (e->subMenu == nullptr)
            continue;
        std::string below;
        e->subMenu->getSelectedMenuAsPath(below);
        if (below != ":")
        {
            path += e->text + below;
            return;
        }
    }
}

// Tracking.

PopupMenu* PopupMenu::walkCascade(QV::GP::Point& point)
{
    PopupMenu* root = m_pMasterPopup;
    if (root == nullptr)
        return nullptr;
    // The root is tested first, so it gets the pointer where a sub-menu pushed back from the
    // area's edge overlaps it.
    if (root->m_bOpen && holds(root->m_popupRect, point))
        return root;
    return root->findSubMenu(point);
}

PopupMenu* PopupMenu::findSubMenu(QV::GP::Point& point)
{
    for (Entry* e : m_entries)
    {
        PopupMenu* sub = e->subMenu;
        // A closed sub-menu keeps its old rectangle, so it has to be skipped along with what lies
        // below it.
        if (sub == nullptr || !sub->m_bOpen)
            continue;
        if (holds(sub->m_popupRect, point))
            return sub;
        if (PopupMenu* deeper = sub->findSubMenu(point))
            return deeper;
    }
    return nullptr;
}

int PopupMenu::findMenuEntry(QV::GP::Point point) const
{
    if (!holds(m_contentRect, point))
        return -1;
    // The offset is zero or negative, so subtracting it adds the rows scrolled away: with the top
    // at 20, an offset of -28 and rows of 14, the point y = 30 gives 38 / 14, row 2. Points on the
    // margin, on the bar or below the last row give -1.
    const int row = (point.y - m_contentRect.top() - m_scrollOffset.y) / getLineHeight();
    return row >= 0 && row < getEntryCount() ? row : -1;
}

void PopupMenu::setScrollOffset(QV::GP::Point offset)
{
    int cw = 0;
    int ch = 0;
    getContentSize(cw, ch);
    // Keeps the offset between the end of the content and 0: a content of 200 in a height of 50
    // allows -150 to 0. Content shorter than the area always ends at 0.
    offset.y = std::min(std::max(offset.y, m_contentRect.height() - ch), 0);
    offset.x = std::min(std::max(offset.x, m_contentRect.width() - cw), 0);
    m_scrollOffset = offset;
}

bool PopupMenu::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Only the mouse's events carry mouse data: a key's is smaller and holds no modifiers there.
    const bool mouseEvent =
        id == QV::UIA::kEventMouseMove || id == QV::UIA::kEventMouseWheel || id == QV::UIA::kEventMouseButton;
    const auto* mouse = mouseEvent ? static_cast<const QV::UIA::MouseEventData*>(data) : nullptr;
    const bool shift = mouse != nullptr && (mouse->m_uModifiers & QV::UIA::kModShift) != 0;
    const bool command = mouse != nullptr && (mouse->m_uModifiers & QV::UIA::kModCommand) != 0;
    switch (id)
    {
    case QV::UIA::kEventMouseMove:
        return mouse != nullptr && onMouseMove(QV::GP::Point(mouse->m_iX, mouse->m_iY), shift, command, data);
    // The low 16 bits of the delta are read as a signed number, so 0xFF88 means -120.
    case QV::UIA::kEventMouseWheel:
        return mouse != nullptr &&
               onMouseWheel(static_cast<short>(
                                static_cast<const QV::UIA::MouseWheelEventData*>(data)->m_iDelta & 0xFFFF),
                            shift, command, data);
    case 2:
        // Counts down the guard that popup() set; at zero releases choose entries again.
        if (m_iReleaseGuard > 0)
            --m_iReleaseGuard;
        return false;
    case QV::UIA::kEventKeyDown:
        // Escape closes the open cascade as a click outside it does, and goes no further.
        if (m_bOpen && m_pMasterPopup == this && data != nullptr &&
            (static_cast<const QV::UIA::KeyEventData*>(data)->m_uKey & 0xFFFF) == kKeyEscape)
        {
            redrawCascade();
            closeCascade();
            ControlEventData closed(QV::UIA::kEventKeyDown, data);
            notifyListeners(kEventMenuClosed, &closed, false);
            return true;
        }
        return false;
    case QV::UIA::kEventMouseButton:
    {
        const auto* button = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        if (button == nullptr)
            return false;
        const QV::GP::Point point(button->m_iX, button->m_iY);
        if (button->m_uAction == QV::UIA::kMousePress)
        {
            // The release to come belongs to this press, so it must not be swallowed.
            m_iReleaseGuard = 0;
            if (button->m_uButton == QV::UIA::kMouseLeft)
                return onLButtonDown(point, shift, command, data);
            if (button->m_uButton == QV::UIA::kMouseRight)
                return onRButtonDown(point, shift, command, data);
            return m_pMasterPopup != nullptr && pressOnCascade(point, data);
        }
        if (button->m_uAction == QV::UIA::kMouseRelease)
            return onRelease(point, data);
        return false;
    }
    case kEventCaptureLost:
        if (m_bOpen)
        {
            redrawCascade();
            closeCascade();
            ControlEventData closed(kEventCaptureLost, data);
            notifyListeners(kEventMenuClosed, &closed, false);
        }
        return true;
    default:
        return false;
    }
}

bool PopupMenu::onRButtonDown(QV::GP::Point point, bool, bool, QV::UIA::EventData* data)
{
    if (m_pMasterPopup == nullptr)
    {
        // Modes 1 and 3 open the menu on a right press, 2 and 3 on a left one; with other values
        // it opens only through popup().
        if (m_eTriggerMode != 1 && m_eTriggerMode != 3)
            return false;
        popup(point, nullptr, false, true);
        redrawCascade();
        return true;
    }
    return pressOnCascade(point, data);
}

bool PopupMenu::pressOnCascade(QV::GP::Point point, QV::UIA::EventData* data)
{
    // A press on the cascade only points at an entry: the release chooses it, so no release is
    // left over for the control under the menu.
    if (PopupMenu* member = walkCascade(point))
    {
        const int row = member->findMenuEntry(point);
        // A press on a margin or on the row already highlighted changes nothing, yet it still
        // counts as handled and leaves the cascade open.
        if (row != -1 && row != member->m_iHighlighted)
        {
            member->m_iHighlighted = row;
            m_pLastHighLightedPopup = member;
            redrawCascade();
        }
        return true;
    }
    // A press elsewhere closes the cascade and, as on the desktop, still reaches what lies there.
    redrawCascade();
    closeCascade();
    ControlEventData closed(QV::UIA::kEventMouseButton, data);
    notifyListeners(kEventMenuClosed, &closed, false);
    return false;
}

bool PopupMenu::onLButtonUp(QV::GP::Point point, bool, bool, QV::UIA::EventData* data)
{
    return onRelease(point, data);
}

bool PopupMenu::onRelease(QV::GP::Point point, QV::UIA::EventData* data)
{
    if (m_iReleaseGuard > 0)
        return true;
    PopupMenu* member = walkCascade(point);
    // With the pointer outside the cascade the drag is looked for on this menu, so letting go
    // there can still end it.
    PopupMenu* dragging = member != nullptr ? member : this;
    if (dragging->m_bDraggingHandle)
    {
        dragging->m_bDraggingHandle = false;
        return true;
    }
    // A release away from the cascade is swallowed and the menu stays open.
    if (!holds(getRect(), point))
        return true;
    // A null menu and the row -1 are both refused by selectEntry(), so a release on a margin or a
    // separator leaves the cascade open. A listener may have deleted this menu by the time the
    // call returns, so no member is used after it.
    selectEntry(member, member != nullptr ? member->findMenuEntry(point) : -1, QV::UIA::kEventMouseButton,
                data);
    return true;
}

bool PopupMenu::onLButtonDown(QV::GP::Point point, bool, bool, QV::UIA::EventData* data)
{
    if (m_pMasterPopup == nullptr)
    {
        if (m_eTriggerMode == 2 || m_eTriggerMode == 3)
        {
            popup(point, nullptr, false, true);
            redrawCascade();
            return true;
        }
        return false;
    }
    PopupMenu* member = walkCascade(point);
    PopupMenu* target = member != nullptr ? member : this;
    if (target->m_bHasScrollBar)
    {
        QV::GP::Rect box = target->m_handleRect;
        // Makes a short handle easier to hit, on a copy that does not change the drawing: a handle
        // from 100 to 104 is grabbed from 94 to 110. The bottom is computed first, as it needs the
        // old top.
        if (box.height() < 16)
        {
            box.rb.y = (box.top() + box.bottom() + 16) / 2;
            box.lt.y = box.bottom() - 16;
        }
        if (holds(box, point))
        {
            target->m_iDragStartY = point.y;
            // The drag is measured from this offset and not step by step, so rounding does not add
            // up.
            target->m_dragStartOffset = target->m_scrollOffset;
            target->m_bDraggingHandle = true;
            return true;
        }
    }
    return pressOnCascade(point, data);
}

bool PopupMenu::onMouseMove(QV::GP::Point point, bool, bool, QV::UIA::EventData*)
{
    if (m_pMasterPopup == nullptr)
        return false;
    PopupMenu* m = walkCascade(point);
    if (m == nullptr)
        return false;
    if (m->m_bDraggingHandle)
    {
        const int dy = m->m_iDragStartY - point.y;
        int cw = 0;
        int ch = 0;
        m->getContentSize(cw, ch);
        const int height = m->m_contentRect.height();
        // The visible share turns handle movement into content movement: with 50 of 200 visible it
        // is 0.25, so moving the pointer 10 down gives dy = -10 and shifts the offset by -40. The
        // limits below keep it between -150 and 0.
        const double f = ch < height || ch <= 0 ? 1.0 : static_cast<double>(height) / ch;
        int y = static_cast<int>(m->m_dragStartOffset.y + dy / f);
        y = std::min(y, 0);
        y = std::max(y, -std::max(ch - height, 0));
        m->m_scrollOffset = QV::GP::Point(m->m_dragStartOffset.x, y);
        invalidate(0);
        return true;
    }
    const int r = m->findMenuEntry(point);
    m_pLastHighLightedPopup = m;
    if (r == -1)
        return false;
    bool changed = false;
    if (r != m->m_iHighlighted)
    {
        if (m->validIndex(m->m_iHighlighted))
            if (PopupMenu* previous = m->m_entries[static_cast<size_t>(m->m_iHighlighted)]->subMenu)
            {
                // Leaving a row closes the sub-menu it had opened, with its deeper ones first.
                previous->closeSubMenus();
                previous->close(false);
            }
        m->m_iHighlighted = r;
        // Set again because closing the sub-menu has just cleared it.
        m_pLastHighLightedPopup = m;
        changed = true;
    }
    PopupMenu* sub = m->m_entries[static_cast<size_t>(r)]->subMenu;
    if (sub != nullptr && !sub->m_bOpen)
    {
        // Opens one pixel right of this menu, level with the row: content top 20, offset -28 and
        // row 3 of height 14 give 34.
        sub->popup(QV::GP::Point(m->m_popupRect.right() + 1,
                                 m->m_contentRect.top() + m->m_scrollOffset.y + r * getLineHeight()),
                   nullptr, false, true);
        // popup() returns early for a sub-menu and leaves the repaint to its caller.
        redrawCascade();
        return true;
    }
    if (changed)
    {
        redrawCascade();
        return true;
    }
    return false;
}

bool PopupMenu::onMouseWheel(short delta, bool, bool command, QV::UIA::EventData*)
{
    // The wheel scrolls the root of the open cascade, even while the pointer is over a sub-menu.
    PopupMenu* target = m_pMasterPopup != nullptr ? m_pMasterPopup : this;
    const double unit = QV::UIA::MouseWheelEventData::getDeltaUnit();
    // One wheel unit moves one line, or a whole visible page with the command key. A positive
    // delta brings the offset closer to 0, towards the first entry, and setScrollOffset() limits
    // the result.
    const double step = command ? delta * static_cast<double>(target->m_contentRect.height()) / unit
                                : delta * static_cast<double>(target->getLineHeight()) / unit;
    target->setScrollOffset(QV::GP::Point(target->m_scrollOffset.x,
                                          target->m_scrollOffset.y + static_cast<int32_t>(std::trunc(step))));
    invalidate(0);
    return true;
}

// Drawing.

void PopupMenu::onDraw(QV::UIA::Picture& picture)
{
    if (m_bOpen)
    {
        Control::onDraw(picture);
        drawPopupTransparent(picture, m_popupRect);
        drawScrollBars(picture);
        const QV::GP::Point origin = picture.getOrigin();
        const bool clipping = picture.isClipping();
        const QV::GP::Rect clip = picture.getClipRect();
        if (clipping)
        {
            const QV::GP::Rect& c = m_contentRect;
            // Narrows a clip that is already set instead of replacing it, so the entries do not
            // paint outside the region being redrawn.
            const QV::GP::Rect both(std::max(c.left(), clip.left()), std::max(c.top(), clip.top()),
                                    std::min(c.right(), clip.right()), std::min(c.bottom(), clip.bottom()));
            picture.setClipRect(both.isEmpty() ? QV::GP::Rect() : both);
        }
        else
        {
            picture.setClipRect(m_contentRect);
        }
        drawTextContent(picture, m_contentRect);
        // Origin and clip are put back before the sub-menus are drawn, as these lie outside this
        // menu's content.
        picture.setOrigin(origin);
        if (clipping)
            picture.setClipRect(clip);
        else
            picture.resetClipRect();
    }
    // Drawn after this menu and so on top of it. A closed sub-menu paints nothing itself but still
    // passes the call on.
    for (Entry* e : m_entries)
        if (e->subMenu != nullptr)
            e->subMenu->onDraw(picture);
}

void PopupMenu::drawPopupTransparent(QV::UIA::Picture& picture, QV::GP::Rect& rect)
{
    const int l = rect.left();
    const int t = rect.top();
    const int s = m_iShadowSize;
    const int R = rect.right() - s;
    const int B = rect.bottom() - s;
    const QV::GP::Rect& c = m_contentRect;
    bool firstShadow = true;
    for (int y = t; y < B; ++y)
    {
        // Cuts one pixel from both ends of the first and last line, which rounds the corners: a
        // box from 0 to 100 starts and ends with a line from 1 to 99.
        const int e = (y == t || y == B - 1) ? 1 : 0;
        const int from = l + e;
        const int to = R - e;
        // Beside the entries just the side strips are painted; drawTextContent() fills the middle.
        if (y >= c.top() && y < c.bottom())
        {
            picture.drawLineH(from, y, c.left() - from, m_colorBackground);
            picture.drawLineH(c.right(), y, to - c.right(), m_colorBackground);
        }
        else
        {
            picture.drawLineH(from, y, to - from, m_colorBackground);
        }
        // The right-hand shadow starts as many lines below the top as it is wide. Its first line
        // is one pixel shorter, and the last one starts a pixel earlier to fill the cut corner.
        if (y - t >= s && s > 0)
        {
            picture.drawLineH(R - e, y, e + s - (firstShadow ? 1 : 0), m_colorShadow);
            firstShadow = false;
        }
    }
    for (int y = B; y < B + s; ++y)
    {
        const int g = y == B + s - 1 ? 1 : 0;
        // The lower shadow is shifted right by its own size, and its last line is shorter by one
        // pixel at each end.
        picture.drawLineH(l + s + g, y, (R - l) - 2 * g, m_colorShadow);
    }
}

void PopupMenu::drawScrollBars(QV::UIA::Picture& picture)
{
    // Emptied first, so a menu that no longer needs a bar keeps no old handle.
    m_scrollBarRect = QV::GP::Rect();
    m_handleRect = QV::GP::Rect();
    if (!m_bHasScrollBar)
        return;
    m_scrollBarRect =
        QV::GP::Rect(m_contentRect.right() + m_iMargin, m_contentRect.top(),
                     m_contentRect.right() + m_iMargin + m_iScrollBarWidth, m_contentRect.bottom());
    drawScrollBar(picture, m_scrollBarRect);
    const QV::GP::Rect track(m_scrollBarRect.left() + 2, m_scrollBarRect.top() + 2,
                             m_scrollBarRect.right() - 2, m_scrollBarRect.bottom() - 2);
    const int T = track.height();
    int cw = 0;
    int ch = 0;
    getContentSize(cw, ch);
    const int H = m_contentRect.height();
    // The handle has the same share of the track as the track has of the content: a track of 46
    // and a content of 200 give 10. It is at least 4 long where there is room, and H - 4 is the
    // track's own height, so it cannot outgrow the track.
    const double ratio = ch < 1 ? 1.0 : static_cast<double>(T) / ch;
    int handle = static_cast<int>(T * ratio);
    handle = std::max(handle, 4);
    handle = std::min(handle, H - 4);
    const int travel = ch - H;
    // Places the handle by the share already scrolled: an offset of -75 out of a travel of 150
    // puts a handle of 10 at half of the free 36, so 18 below the track's top. Without travel it
    // stays at the top.
    const int top =
        track.top() +
        (travel > 0 ? static_cast<int>((-m_scrollOffset.y / static_cast<double>(travel)) * (T - handle)) : 0);
    m_handleRect = QV::GP::Rect(track.left(), top, track.right(), top + std::max(handle, 0));
    drawScrollHandle(picture, m_handleRect);
}

void PopupMenu::drawScrollBar(QV::UIA::Picture& picture, QV::GP::Rect& r)
{
    // The frame's lines stop one pixel short of the corners, which leaves them open.
    picture.drawLineH(r.left() + 1, r.top(), r.width() - 2, m_colorContent);
    picture.drawLineH(r.left() + 1, r.bottom() - 1, r.width() - 2, m_colorContent);
    picture.drawLineV(r.left(), r.top() + 1, r.height() - 2, m_colorContent);
    picture.drawLineV(r.right() - 1, r.top() + 1, r.height() - 2, m_colorContent);
}

void PopupMenu::drawScrollHandle(QV::UIA::Picture& picture, QV::GP::Rect& r)
{
    picture.fillArea(r.left(), r.top(), r.width(), r.height(), m_colorContent);
}

void PopupMenu::drawTextContent(QV::UIA::Picture& picture, QV::GP::Rect& rect)
{
    const int h = getLineHeight();
    Font* font = getRootFont();
    const int c = font != nullptr ? font->getCharHeight() : 10;
    const int inset = m_iTextInset;
    // The same state column and inset that getContentSize() counts; change both together.
    const int indent = inset + (containsStateItems() ? m_iSymbolSize + 5 : 0);
    const int textWidth = std::max(0, rect.width() - indent - inset);
    int y = rect.top() + m_scrollOffset.y;
    for (size_t i = 0; i < m_entries.size(); ++i, y += h)
    {
        // Rows outside the content area are skipped: a long menu costs only its visible rows.
        if (y >= rect.bottom() || y + h <= rect.top())
            continue;
        const Entry& e = *m_entries[i];
        const bool highlighted = static_cast<int32_t>(i) == m_iHighlighted;
        // Every visible row is filled, highlighted or not, because drawPopupTransparent() leaves
        // this area unpainted.
        picture.fillArea(rect.left(), y, rect.width(), h, highlighted ? m_colorSelection : m_colorBackground);
        // A disabled entry that has a text is drawn like any other; only one without text becomes
        // a line.
        if (!e.disabled || !e.text.empty())
        {
            if (font != nullptr)
            {
                if (highlighted && m_bUseSelectionFont)
                    font->drawSelected(picture, rect.left() + indent, y, textWidth, c, e.text.c_str());
                else
                    font->draw(picture, rect.left() + indent, y, textWidth, c, e.text.c_str());
            }
            if (e.subMenu != nullptr)
            {
                // Four columns of 7, 5, 3 and 1 pixels form an arrow pointing right, centred on
                // the row.
                const int x0 = rect.right() - m_iSymbolSize - inset / 2;
                const int yA = static_cast<int>(y + h * 0.5 - 3.5);
                picture.drawLineV(x0 - 4, yA, 7, m_colorContent);
                picture.drawLineV(x0 - 3, yA + 1, 5, m_colorContent);
                picture.drawLineV(x0 - 2, yA + 2, 3, m_colorContent);
                picture.drawLineV(x0 - 1, yA + 3, 1, m_colorContent);
            }
            // State 1 shows a diamond five pixels wide, while state 2 leaves the column blank;
            // selectEntry() swaps the two.
            if (e.state == 1)
            {
                const int yB = static_cast<int>(y + h * 0.5);
                const int l = rect.left() + inset;
                picture.drawLineV(l, yB, 1, m_colorContent);
                picture.drawLineV(l + 1, yB - 1, 3, m_colorContent);
                picture.drawLineV(l + 2, yB - 2, 5, m_colorContent);
                picture.drawLineV(l + 3, yB - 1, 3, m_colorContent);
                picture.drawLineV(l + 4, yB, 1, m_colorContent);
            }
        }
        else
        {
            picture.drawLineH(rect.left(), y + h / 2, rect.width(), m_colorContent);
        }
    }
}

// Lifecycle and records.

void PopupMenu::onInit(Form* form)
{
    // Loads a font whose id was set before a font manager could be reached. The form is taken from
    // the argument, as Control::onInit() has not run yet.
    if (form != nullptr && form->getFontManager() != nullptr && m_font.getID() != 0 && !m_font.isLoaded())
        m_font.load(*form->getFontManager(), false);
    Control::onInit(form);
    // Kept for redrawCascade(), since opening a menu changes the control's own rectangle.
    m_originalPos = getRect();
    setTimer(0, 1);
}

void PopupMenu::onDestroy()
{
    deleteTimer(0);
    m_iReleaseGuard = -1;
    // Released before Control::onDestroy(), because the manager is reached through the form.
    if (FontManager* manager = rootFontManager(); manager != nullptr && m_font.isHeld())
        m_font.release(*manager);
    if (m_pMasterPopup == this)
        m_pMasterPopup = nullptr;
    Control::onDestroy();
}

// The old entries are gone even if reading fails, and a failure part-way leaves those read so far.
// Labels and user data come from the record; states, captions of their own and sub-menus are not
// in it.
bool PopupMenu::read(QV::GP::Stream& stream)
{
    clear();
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (version > 1 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Menus/PopupMenu_KGL",
                                           "Invalid PopupMenu control resource version!", version);
    const uint32_t count = stream.readU32();
    // Tested before the loop, so a count that is refused creates no entries.
    if (!DETAIL::countFits(stream, count, 1))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const bool separator = stream.readU8() != 0;
        const int index = addEntry();
        if (separator)
        {
            setSeparator(index);
            // A separator consists of its flag alone; no label or user data follows it.
            continue;
        }
        std::string label;
        if (!DETAIL::readBoundedString(stream, label))
            return false;
        setString(index, label.c_str(), nullptr);
        m_entries.back()->userData = stream.readS32();
    }
    // The loop does not test the stream after each number, so this last look catches a record that
    // ended early.
    return DETAIL::isStreamGood(stream);
}

bool PopupMenu::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    stream.writeU32(1);
    stream.writeU32(static_cast<uint32_t>(m_entries.size()));
    for (const Entry* e : m_entries)
    {
        // A disabled entry is stored as the flag alone, the form that read() turns into a
        // separator.
        if (e->disabled)
        {
            stream.writeU8(1);
            continue;
        }
        stream.writeU8(0);
        // Length, bytes, then user data, in the order read() takes them: "Open" needs 1 + 4 + 4 +
        // 4 = 13 bytes with its flag.
        stream.writeU32(static_cast<uint32_t>(e->text.size()));
        stream.writeRaw(e->text.data(), static_cast<uint32_t>(e->text.size()));
        stream.writeS32(e->userData);
    }
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL

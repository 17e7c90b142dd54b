/*
 * Tracks the open menus as a stack, from the root pop-up or bar menu at level 0 down to the
 * deepest submenu, and draws them with the menu bar's strip. A press or openPopup opens a menu,
 * moves highlight items and open submenus, and a release chooses or cancels. A choice from the bar
 * goes through processMenuCommand to the application; one from a pop-up is left for takeChoice.
 * Opening a bar menu runs application code that may rebuild menus, so menus are looked up again by
 * id afterwards. Drawing and hit testing share the same rectangle methods and so stay in step.
 */
#include "uia/src/MenuTracker.h"

#include "foundation/String.h"
#include "platform/font/FontFace.h"
#include "uia/src/Application.h"
#include "uia/src/CommandUpdateEventData.h"
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/Menu.h"
#include "uia/src/MenuPlatform.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::UIA::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Colours 0x00RRGGBB.
constexpr uint32_t c_uStripColour = 0xE6E6E6;
constexpr uint32_t c_uStripLine = 0xB4B4B4;
constexpr uint32_t c_uMenuColour = 0xF7F7F7;
constexpr uint32_t c_uMenuBorder = 0x8C8C8C;
constexpr uint32_t c_uHighlight = 0x2F6FCF;
constexpr uint32_t c_uText = 0x000000;
constexpr uint32_t c_uHighlightText = 0xFFFFFF;
constexpr uint32_t c_uDisabledText = 0x9A9A9A;
constexpr uint32_t c_uSeparator = 0xD0D0D0;

constexpr int c_iMenuPadding = 4; // above the first and below the last item
constexpr int c_iTextLeft = 22;   // room for the check mark
constexpr int c_iTextRight = 22;  // room for the submenu arrow
constexpr int c_iKeyGap = 24;     // between an item's text and its key equivalent
constexpr int c_iMinMenuWidth = 120;
constexpr int c_iBaseline = 14;       // from an item's or the strip's top
constexpr int c_iBarTitlePadding = 8; // each side of a title in the strip
constexpr int c_iBarLeft = 6;
constexpr uint32_t c_uEscapeKey = 1;

// Measures in the standard sans face. Without a face the width is 0, and the layout falls back to
// its paddings and minimum width.
int textWidth(const std::string& text)
{
    plat::font::Face* face = plat::font::Face::standard(plat::font::Family::Sans);
    if (face == nullptr || text.empty())
        return 0;
    const String wide(text.c_str());
    return face->measure(wide.getBuffer(), static_cast<size_t>(wide.getLength()));
}

bool isSeparator(const MenuItem& item)
{
    // The id test keeps a real submenu titled "-" from being taken for a separator.
    return item.submenuId <= 0 && item.text == "-";
}

int itemHeight(const MenuItem& item)
{
    return isSeparator(item) ? MenuTracker::kSeparatorHeight : MenuTracker::kItemHeight;
}

std::string keyLabel(const MenuItem& item)
{
    // Only character keys have a name to show.
    if (item.keyChar == 0)
        return {};
    std::string label;
    // The Command bit is stored inverted: its absence means the key is used, and it is shown as
    // Ctrl. Modifiers 1 with 'S' therefore give "Ctrl+Shift+S", and modifiers 9 give "Shift+S".
    if ((item.modifiers & kMenuNoCommandModifier) == 0)
        label += "Ctrl+";
    if ((item.modifiers & kMenuControlModifier) != 0)
        label += "Super+";
    if ((item.modifiers & kMenuOptionModifier) != 0)
        label += "Alt+";
    if ((item.modifiers & kMenuShiftModifier) != 0)
        label += "Shift+";
    label += static_cast<char>(item.keyChar);
    return label;
}

uint8_t modifiersOfKey(uint32_t key)
{
    // Translates the framework's high bits into the item's form, starting from "no Command" unless
    // bit 29 is set. A key with bits 28 and 29 gives 1; with bit 28 alone it gives 8 | 1 = 9.
    uint8_t mods = (key & 0x20000000u) != 0 ? 0 : kMenuNoCommandModifier;
    if ((key & 0x10000000u) != 0)
        mods |= kMenuShiftModifier;
    if ((key & 0x40000000u) != 0)
        mods |= kMenuControlModifier;
    if ((key & 0x80000000u) != 0)
        mods |= kMenuOptionModifier;
    return mods;
}

bool keyMatches(const MenuItem& item, uint32_t key)
{
    const uint32_t code = key & 0xFFFF;
    // Without this test an item that has no key equivalent would match a key code of 0.
    if (item.keyChar == 0 && item.keyCode == 0)
        return false;
    const uint32_t itemCode = item.keyChar != 0 ? item.keyChar : item.keyCode;
    // The modifiers must be equal, not merely included: Command+Shift+S does not trigger an item
    // set to Command+S.
    return code == itemCode && modifiersOfKey(key) == item.modifiers;
}

// Depth first through enabled submenus; depth bounds menus that lead back into themselves.
bool findKey(MenuData* menu, uint32_t key, MenuData*& holder, int& index, int depth)
{
    // On false, holder and index keep whatever the caller put there.
    if (menu == nullptr || depth > 16)
        return false;
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItem& item = menu->items[i];
        // Any nonzero id counts here, so the application menu with its negative id is searched
        // too. A disabled submenu hides the keys of everything below it.
        if (item.submenuId != 0 && !isSeparator(item))
        {
            if (item.enabled && findKey(MenuManager::getMenu(item.submenuId), key, holder, index, depth + 1))
                return true;
        }
        else if (keyMatches(item, key))
        {
            holder = menu;
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// A menu of the bar opens: the application brings it up to date as a whole (1202) or item by item
// (1201), as long as no pop-up is tracked and the application menu bar is used.
void updateOpeningMenu(MenuData* menu)
{
    Application* app = Application::getApplication();
    if (menu == nullptr || app == nullptr || HMenu::s_guardPopupMenu > 0 || !HMenu::getUseAppMenuBar())
        return;
    HMenu handle(menu, false);
    CommandUpdateEventData whole(-1, &handle);
    // An application that handles the whole-menu event has done the update, so the events for
    // single items are skipped.
    if (app->sendEvent(kEventMenuOpening, &whole))
        return;
    // The size and the item are read afresh on each turn, because a handler can insert or remove
    // items through the handle.
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItem& item = menu->items[i];
        if (item.submenuId > 0 || isSeparator(item))
            continue;
        CommandUpdateEventData one(static_cast<int>(item.commandId), &handle);
        app->sendEvent(kEventCommandUpdate, &one);
    }
}

bool contains(const Rect& r, const Point& p)
{
    // Right and bottom edges lie outside, so a point on the border between two stacked items hits
    // just the lower one.
    return p.x >= r.left() && p.x < r.right() && p.y >= r.top() && p.y < r.bottom();
}

} // namespace

// Returns true when the command was recorded or handled, false for a bad index, a missing
// application or an event nobody took.
bool processMenuCommand(MenuData* menu, int index)
{
    if (menu == nullptr || index < 0 || static_cast<size_t>(index) >= menu->items.size())
        return false;
    const uint32_t command = menu->items[static_cast<size_t>(index)].commandId;
    if (HMenu::s_guardPopupMenu > 0)
    {
        // A tracked pop-up records the command instead of executing it. The word holds the menu id
        // in its high half and the 1-based item in its low half: id 5 and index 2 give 0x00050003.
        // The unsigned casts keep the shift well defined for negative ids.
        HPopupMenu::setSelectedCmdID(static_cast<int>(command));
        HPopupMenu::setSelectedMenuWord(
            static_cast<int>((static_cast<uint32_t>(menu->id) << 16) | static_cast<uint32_t>(index + 1)));
        return true;
    }
    Application* app = Application::getApplication();
    if (!HMenu::getUseAppMenuBar() || app == nullptr)
        return false;
    // Quitting is already under way, so the repeated command counts as handled and is not sent
    // again.
    if (command == kCommandQuit && app->isQuitSet())
        return true;
    CommandExecuteEventData data(command);
    return app->sendEvent(kEventCommandExecute, &data);
}

MenuTracker& MenuTracker::instance()
{
    static MenuTracker s_tracker;
    return s_tracker;
}

void MenuTracker::setHost(MenuHost* host, const Rect& bounds)
{
    m_pHost = host;
    m_bounds = bounds;
}

void MenuTracker::setBarHost(MenuHost* host, const Rect& bounds)
{
    m_pBarHost = host;
    m_barBounds = bounds;
    // The bar's host also becomes the current host. A later setHost replaces just the current one,
    // and the bar's host stays remembered.
    setHost(host, bounds);
}

void MenuTracker::updateBounds(const MenuHost* host, const Rect& bounds)
{
    // A null host would otherwise match a host pointer that is not set.
    if (host == nullptr)
        return;
    if (m_pHost == host)
        m_bounds = bounds;
    if (m_pBarHost == host)
        m_barBounds = bounds;
}

void MenuTracker::forgetHost(const MenuHost* host)
{
    if (m_pHost == host)
    {
        // Cancelled while the pointer is still set, so that the host hears through menusChanged
        // that its menus are gone.
        cancel();
        m_pHost = nullptr;
    }
    if (m_pBarHost == host)
        m_pBarHost = nullptr;
}

void MenuTracker::changed() const
{
    if (m_pHost != nullptr)
        m_pHost->menusChanged();
}

Rect MenuTracker::frameFor(const MenuData* menu, Point topLeft) const
{
    int textW = 0;
    int keyW = 0;
    // Width and height come from the current items. A text of 50 and a key label of 40 need 22 +
    // 50 + 24 + 40 + 22 = 158; the same text without any key needs 94 and is raised to the minimum
    // of 120.
    int height = 2 * c_iMenuPadding;
    for (const MenuItem& item : menu->items)
    {
        height += itemHeight(item);
        if (isSeparator(item))
            continue;
        textW = std::max(textW, textWidth(item.text));
        keyW = std::max(keyW, textWidth(keyLabel(item)));
    }
    const int width =
        std::max(c_iMinMenuWidth, c_iTextLeft + textW + (keyW > 0 ? c_iKeyGap + keyW : 0) + c_iTextRight);
    // Kept inside the host's area where it fits: moved left and up, never above or left of it.
    int left = std::min(topLeft.x, m_bounds.right() - width);
    int top = std::min(topLeft.y, m_bounds.bottom() - height);
    // Applied after the shift left and up, so a menu too big for the area starts at its left or
    // top edge and runs over the other side. With a height of 130 in an area from 0 to 100, top
    // goes to -30 and then back to 0.
    left = std::max(left, m_bounds.left());
    top = std::max(top, m_bounds.top());
    return Rect(left, top, left + width, top + height);
}

void MenuTracker::openPopup(MenuData* menu, const Point& topLeft)
{
    // The state is reset before the null test, so opening a null menu still drops the old levels
    // and the old choice.
    m_open.clear();
    m_choice = Choice();
    m_bFromBar = false;
    m_iBarIndex = -1;
    // Stays unarmed until the mouse leaves the opening point or presses inside the menu, so the
    // release of the click that opened the pop-up chooses nothing.
    m_bArmed = false;
    m_openedAt = topLeft;
    if (menu == nullptr)
        return;
    m_open.push_back({menu, frameFor(menu, topLeft), -1});
    changed();
}

void MenuTracker::openBarMenu(int index)
{
    MenuData* bar = MenuManager::getMenuBar();
    if (bar == nullptr || index < 0 || index >= getBarTitleCount())
        return;
    // The id is kept rather than the pointer, because it still finds the menu when the update
    // below replaces it.
    const int id = bar->items[static_cast<size_t>(index)].submenuId;
    MenuData* menu = MenuManager::getMenu(id);
    if (menu == nullptr)
        return;
    updateOpeningMenu(menu);
    // The application may have rebuilt its menus while updating.
    menu = MenuManager::getMenu(id);
    if (menu == nullptr || index >= getBarTitleCount())
        return;
    // The old levels are dropped after the checks, so a title without a menu leaves the open one
    // in place.
    m_open.clear();
    m_bFromBar = true;
    m_iBarIndex = index;
    const Rect title = getBarTitleRect(index);
    m_open.push_back({menu, frameFor(menu, Point(title.left(), kBarHeight)), -1});
    changed();
}

void MenuTracker::openSubmenu(size_t level, int index)
{
    MenuData* parent = m_open[level].menu;
    const int id = parent->items[static_cast<size_t>(index)].submenuId;
    MenuData* sub = MenuManager::getMenu(id);
    // A menu that names itself as its submenu is not opened a second time.
    if (sub == nullptr || sub == parent)
        return;
    // Submenus of a pop-up open without update events; its caller has set them up beforehand.
    if (m_bFromBar)
    {
        updateOpeningMenu(sub);
        // The update may have closed the menus or rebuilt the submenu.
        if (level >= m_open.size())
            return;
        // The update can change the stack and the items, so the parent, the submenu and the index
        // are all checked again before use.
        parent = m_open[level].menu;
        sub = MenuManager::getMenu(id);
        if (sub == nullptr || sub == parent || static_cast<size_t>(index) >= parent->items.size())
            return;
    }
    // The caller has cut the stack to level + 1 entries, so the submenu lands directly below its
    // parent. It overlaps the parent by two pixels, and raising it by the padding puts its first
    // item level with the parent item, unless frameFor has to shift it.
    const Rect item = getItemRect(static_cast<int>(level), index);
    m_open.push_back(
        {sub, frameFor(sub, Point(m_open[level].frame.right() - 2, item.top() - c_iMenuPadding)), -1});
}

void MenuTracker::cancel()
{
    // With nothing open the host is not notified. A choice already made is left alone, so
    // takeChoice can still fetch it.
    if (m_open.empty())
        return;
    m_open.clear();
    m_iBarIndex = -1;
    changed();
}

MenuTracker::Choice MenuTracker::takeChoice()
{
    // Reading clears the choice, so it is delivered once; a second call returns an empty one.
    const Choice choice = m_choice;
    m_choice = Choice();
    return choice;
}

void MenuTracker::menuDisposed(const MenuData* menu)
{
    // Compares addresses without reading the menu. The open levels and the choice hold plain
    // pointers, so one disposed level closes the whole stack. For the bar this has to run before
    // MenuManager::dispose clears the bar pointer that the last test compares with.
    if (m_choice.menu == menu)
        m_choice = Choice();
    const bool shown =
        std::any_of(m_open.begin(), m_open.end(), [menu](const OpenMenu& m) { return m.menu == menu; });
    if (shown || (m_bFromBar && menu == MenuManager::getMenuBar()))
        cancel();
}

bool MenuTracker::hitItem(const Point& point, size_t& level, int& index) const
{
    // Goes from the deepest level up, because submenus overlap their parents and are drawn over
    // them.
    for (size_t l = m_open.size(); l-- > 0;)
    {
        if (!contains(m_open[l].frame, point))
            continue;
        level = l;
        // True with index -1 means the point is inside the menu but on no item, as on the padding
        // or the side borders.
        index = -1;
        const int count = static_cast<int>(m_open[l].menu->items.size());
        for (int i = 0; i < count; ++i)
            if (contains(getItemRect(static_cast<int>(l), i), point))
                index = i;
        return true;
    }
    return false;
}

int MenuTracker::hitBarTitle(const Point& point) const
{
    // The strip's height is tested first, which spares measuring the titles for points elsewhere
    // in the window. The strip beside the titles also gives -1.
    if (point.y < 0 || point.y >= kBarHeight)
        return -1;
    const int count = getBarTitleCount();
    for (int i = 0; i < count; ++i)
        if (contains(getBarTitleRect(i), point))
            return i;
    return -1;
}

void MenuTracker::choose(size_t level, int index)
{
    MenuData* menu = m_open[level].menu;
    m_choice = Choice{menu, index};
    // Menu and flag are copied first: the stack is about to be cleared, and the notification or
    // the command may open another menu that changes the members. The menus are closed before the
    // command runs, so a command that opens a window or a dialog starts with no menu showing.
    const bool fromBar = m_bFromBar;
    m_open.clear();
    m_iBarIndex = -1;
    changed();
    // A pop-up's caller takes the choice; the bar's goes to the application's command handling.
    if (fromBar || HMenu::s_guardPopupMenu > 0)
        processMenuCommand(menu, index);
    // The bar's choice has been dealt with, so it must not wait for a later takeChoice.
    if (fromBar)
        m_choice = Choice();
}

bool MenuTracker::mouseDown(const Point& point)
{
    m_mouse = point;
    size_t level = 0;
    int index = -1;
    if (isTracking())
    {
        if (hitItem(point, level, index))
        {
            // A press inside a menu is a deliberate second click, so its release may choose even
            // if the mouse has not moved.
            m_bArmed = true;
            return true;
        }
        const int title = hitBarTitle(point);
        if (title >= 0 && MenuManager::getMenuBar() != nullptr)
        {
            // Pressing the title of the open menu closes it; another title switches to that
            // title's menu.
            if (m_bFromBar && title == m_iBarIndex)
                cancel();
            else
            {
                openBarMenu(title);
                // Disarmed again so that the release of this press leaves the new menu open.
                m_bArmed = false;
                m_openedAt = point;
            }
            return true;
        }
        // A press beside the menus closes them and, as on the desktop, still reaches the window.
        cancel();
        // A press in the strip is consumed even where no title lies, while one below it returns
        // false.
        return point.y < kBarHeight;
    }
    if (MenuManager::getMenuBar() == nullptr || point.y < 0 || point.y >= kBarHeight)
        return false;
    const int title = hitBarTitle(point);
    if (title >= 0)
    {
        m_choice = Choice();
        m_bArmed = false;
        m_openedAt = point;
        openBarMenu(title);
    }
    // With a bar installed the whole strip takes the press, also to the right of the last title.
    return true;
}

bool MenuTracker::mouseMove(const Point& point)
{
    m_mouse = point;
    if (!isTracking())
        return false;
    // This tells the two ways of using a menu apart. Press and release on one spot leave the menu
    // open for a second click; press, drag and release choose at the release.
    if (!(point == m_openedAt))
        m_bArmed = true;
    size_t level = 0;
    int index = -1;
    if (hitItem(point, level, index))
    {
        OpenMenu& open = m_open[level];
        const MenuItem* item = index >= 0 ? &open.menu->items[static_cast<size_t>(index)] : nullptr;
        // Disabled items and separators count as no highlight, so moving onto one also closes the
        // submenus below this level.
        const bool selectable = item != nullptr && item->enabled && !isSeparator(*item);
        const int highlight = selectable ? index : -1;
        // Returning to the item whose submenu is open keeps the submenu.
        if (open.highlighted != highlight)
        {
            open.highlighted = highlight;
            // Cuts off the levels below this one before a new submenu is added. openSubmenu may
            // then reallocate the stack or change the items, so the references open and item are
            // not used after it.
            m_open.resize(level + 1);
            if (selectable && item->submenuId > 0)
                openSubmenu(level, index);
            changed();
        }
        return true;
    }
    const int title = hitBarTitle(point);
    // Sliding along the strip switches menus for a bar menu, but not for a pop-up that happens to
    // be open.
    if (m_bFromBar && title >= 0 && title != m_iBarIndex)
    {
        openBarMenu(title);
        return true;
    }
    // Just the deepest level loses its highlight; the levels above keep theirs, which mark the
    // path to the open submenu.
    if (m_open.back().highlighted != -1)
    {
        m_open.back().highlighted = -1;
        changed();
    }
    return true;
}

bool MenuTracker::mouseUp(const Point& point)
{
    m_mouse = point;
    if (!isTracking())
        return false;
    // This is the release of the click that opened the menu, so the menu stays open.
    if (!m_bArmed)
        return true;
    size_t level = 0;
    int index = -1;
    if (hitItem(point, level, index))
    {
        if (index >= 0)
        {
            // A release on a separator, a disabled item or an item with a submenu falls through
            // and leaves the menus as they are.
            const MenuItem& item = m_open[level].menu->items[static_cast<size_t>(index)];
            if (item.enabled && !isSeparator(item) && item.submenuId <= 0)
                choose(level, index);
        }
        return true;
    }
    // Letting go on a title after dragging along the strip keeps that menu open.
    if (m_bFromBar && hitBarTitle(point) >= 0)
        return true;
    cancel();
    return true;
}

bool MenuTracker::keyDown(uint32_t key)
{
    if (isTracking())
    {
        // The modifier bits are masked off, so Escape closes the menus whatever is held with it.
        // Every other key is swallowed while a menu is open and has no effect on it.
        if ((key & 0xFFFF) == c_uEscapeKey)
            cancel();
        return true;
    }
    MenuData* holder = nullptr;
    int index = -1;
    if (!findKey(MenuManager::getMenuBar(), key, holder, index, 0))
        return false;
    // A key equivalent gets the same update as opening its menu would, so the enabled state tested
    // next is current and not left from the last time the menu was shown.
    updateOpeningMenu(holder);
    // The update may have changed the item or rebuilt the menus: look again.
    if (!findKey(MenuManager::getMenuBar(), key, holder, index, 0) ||
        !holder->items[static_cast<size_t>(index)].enabled)
        return false;
    // The result is that of the command handling, so the key counts as unused when the application
    // does not take the command.
    return processMenuCommand(holder, index);
}

int MenuTracker::getBarTitleCount() const
{
    MenuData* bar = MenuManager::getMenuBar();
    return bar != nullptr ? static_cast<int>(bar->items.size()) : 0;
}

std::string MenuTracker::barTitleText(int index) const
{
    // Requires an installed bar and an index below getBarTitleCount; neither is tested here.
    const MenuItem& item = MenuManager::getMenuBar()->items[static_cast<size_t>(index)];
    if (item.submenuId == kApplicationMenuID)
    {
        // The application menu is titled with the application's name.
        Application* app = Application::getApplication();
        if (app != nullptr && !app->getApplicationTitle().empty())
            return app->getApplicationTitle();
        return "Application";
    }
    return item.text;
}

Rect MenuTracker::getBarTitleRect(int index) const
{
    // Titles stand side by side without gaps, so each position depends on the widths before it.
    // With texts 30 and 40 wide the first title covers 6 to 52 and the second 52 to 108.
    int left = c_iBarLeft;
    for (int i = 0; i < index; ++i)
        left += textWidth(barTitleText(i)) + 2 * c_iBarTitlePadding;
    return Rect(left, 0, left + textWidth(barTitleText(index)) + 2 * c_iBarTitlePadding, kBarHeight);
}

Rect MenuTracker::getMenuFrame(int level) const
{
    return level >= 0 && level < getOpenLevels() ? m_open[static_cast<size_t>(level)].frame : Rect();
}

Rect MenuTracker::getItemRect(int level, int index) const
{
    if (level < 0 || level >= getOpenLevels())
        return Rect();
    const OpenMenu& open = m_open[static_cast<size_t>(level)];
    int top = open.frame.top() + c_iMenuPadding;
    // Heights are added up item by item because separators differ in height from other items.
    for (int i = 0; i < index && static_cast<size_t>(i) < open.menu->items.size(); ++i)
        top += itemHeight(open.menu->items[static_cast<size_t>(i)]);
    if (index < 0 || static_cast<size_t>(index) >= open.menu->items.size())
        return Rect();
    // One pixel is left free on each side, so the highlight does not paint over the menu's border.
    return Rect(open.frame.left() + 1, top, open.frame.right() - 1,
                top + itemHeight(open.menu->items[static_cast<size_t>(index)]));
}

int MenuTracker::getHighlighted(int level) const
{
    return level >= 0 && level < getOpenLevels() ? m_open[static_cast<size_t>(level)].highlighted : -1;
}

void MenuTracker::draw(Picture& port) const
{
    // The strip goes first so that open menus lie on top of it.
    drawMenuBar(port);
    drawOpenMenus(port);
}

void MenuTracker::drawMenuBar(Picture& port) const
{
    if (MenuManager::getMenuBar() == nullptr)
        return;
    DeviceContext dc(0, 0);
    dc.attachOSHandle(&port);
    dc.fillRect(Rect(0, 0, port.getWidth(), kBarHeight - 1), c_uStripColour);
    // The dividing line takes the strip's last pixel row; the fill above and the highlight of a
    // title both stop short of it.
    dc.fillRect(Rect(0, kBarHeight - 1, port.getWidth(), kBarHeight), c_uStripLine);
    DeviceContext::TextOutMode mode;
    const int count = getBarTitleCount();
    for (int i = 0; i < count; ++i)
    {
        const Rect title = getBarTitleRect(i);
        const bool lit = i == getBarHighlighted();
        if (lit)
            dc.fillRect(Rect(title.left(), 0, title.right(), kBarHeight - 1), c_uHighlight);
        mode.m_uTextColour = lit ? c_uHighlightText : c_uText;
        dc.textOut(title.left() + c_iBarTitlePadding, c_iBaseline + 1, barTitleText(i).c_str(),
                   eStdFontANSIVar, mode);
    }
    dc.detachOSHandle();
}

void MenuTracker::drawOpenMenus(Picture& port) const
{
    DeviceContext dc(0, 0);
    dc.attachOSHandle(&port);
    DeviceContext::TextOutMode mode;
    // Drawn from the root down, so submenus cover their parents. This is the reverse of the order
    // hitItem searches in, so the menu seen on top is the one hit.
    for (size_t level = 0; level < m_open.size(); ++level)
    {
        const OpenMenu& open = m_open[level];
        dc.fillRect(open.frame, c_uMenuColour);
        // drawRect frames one pixel inside the rectangle's right and bottom edges.
        dc.drawRect(
            Rect(open.frame.left(), open.frame.top(), open.frame.right() + 1, open.frame.bottom() + 1),
            c_uMenuBorder);
        for (size_t i = 0; i < open.menu->items.size(); ++i)
        {
            const MenuItem& item = open.menu->items[i];
            const Rect r = getItemRect(static_cast<int>(level), static_cast<int>(i));
            if (isSeparator(item))
            {
                const int y = r.top() + kSeparatorHeight / 2;
                dc.fillRect(Rect(r.left() + 1, y, r.right() - 1, y + 1), c_uSeparator);
                continue;
            }
            const bool lit = static_cast<int>(i) == open.highlighted;
            if (lit)
                dc.fillRect(r, c_uHighlight);
            // The highlight colour wins over the grey of a disabled item.
            mode.m_uTextColour = lit ? c_uHighlightText : (item.enabled ? c_uText : c_uDisabledText);
            const int baseline = r.top() + c_iBaseline;
            // Other mark values draw nothing.
            if (item.mark == kMenuCheckMark)
                dc.textOut(r.left() + 6, baseline, "\u2713", eStdFontANSIVar, mode);
            dc.textOut(r.left() + c_iTextLeft, baseline, item.text.c_str(), eStdFontANSIVar, mode);
            if (item.submenuId > 0)
                dc.textOut(r.right() - 14, baseline, "\u25B8", eStdFontANSIVar, mode);
            const std::string key = keyLabel(item);
            // Key labels are right-aligned and end where the room for the submenu arrow begins.
            // frameFor reserved the widest label plus a gap, so they stay clear of the item texts.
            if (!key.empty())
                dc.textOut(r.right() - c_iTextRight - textWidth(key), baseline, key.c_str(), eStdFontANSIVar,
                           mode);
        }
    }
    dc.detachOSHandle();
}

} // namespace QV::UIA::DETAIL

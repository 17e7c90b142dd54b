/*
 * Implements menus as light handles over MenuData records that MenuManager creates and looks up.
 * Items are edited by position, or by command id through a search that can end in a submenu; items
 * refer to submenus by menu id, not by pointer. HPopupMenu::run lets the target update the items,
 * drives the MenuTracker from a nested event loop and then sends the chosen command. The
 * CommandUpdateEventData methods at the end carry a handler's changes back into the menu being
 * updated.
 */
#include "uia/src/Menu.h"

#include "foundation/String.h"
#include "uia/src/Application.h"
#include "uia/src/CommandUpdateEventData.h"
#include "uia/src/MenuPlatform.h"
#include "uia/src/MenuTracker.h"
#include "uia/src/WindowBase.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/WindowImpl.h"

#include "platform/events/EventLoop.h"

#include <algorithm>
#include <cstring>

namespace QV::UIA
{

using DETAIL::MenuData;
using DETAIL::MenuItem;
using DETAIL::MenuManager;

bool HMenu::s_bUseAppMenuBar = false;
bool HMenu::s_bInit = false;
int HMenu::s_guardPopupMenu = 0;
int HPopupMenu::s_iLastMenuID = 1;
bool HPopupMenu::s_bIsTempPopUp = false;
int HPopupMenu::s_iSetSelectedCmdID = 0;
int HPopupMenu::s_iSetSelectedMenuWord = 0;

namespace
{

constexpr size_t c_uMaxTitleChars = 239;
// Items read no metacharacters in their texts.
constexpr uint32_t c_uItemIgnoreMeta = 0x100;

bool isKeyCharacter(unsigned int code)
{
    // Upper-case letters and digits only: 'K' passes, while 'k' fails and setItemKey stores it as
    // a key code.
    return (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
}

// The low 16 bits hold the key, the top four the modifiers. Command is implied, so only its
// absence is recorded: 0x3000004B (Command, Shift, 'K') stores keyChar 'K' and the Shift modifier
// alone. getItemKeyAt does the reverse.
void setItemKey(MenuItem& item, unsigned int key)
{
    const unsigned int code = key & 0xFFFF;
    if (isKeyCharacter(code))
        item.keyChar = static_cast<uint16_t>(code & 0xFF);
    else
        item.keyCode = static_cast<uint16_t>(code);
    // Command alone keeps the item's default modifiers (Command).
    if ((key >> 24) == 0x20)
        return;
    uint8_t mods = 0;
    if ((key & 0x20000000u) == 0)
        mods |= DETAIL::kMenuNoCommandModifier;
    if ((key & 0x10000000u) != 0)
        mods |= DETAIL::kMenuShiftModifier;
    if ((key & 0x40000000u) != 0)
        mods |= DETAIL::kMenuControlModifier;
    if ((key & 0x80000000u) != 0)
        mods |= DETAIL::kMenuOptionModifier;
    item.modifiers = mods;
}

// Bounds check for the position-based accessors: null for a null menu or a position outside it.
// The pointer leads into the item vector, so an insertion or removal makes it invalid.
MenuItem* itemOf(MenuData* menu, int index)
{
    if (menu == nullptr || index < 0 || static_cast<size_t>(index) >= menu->items.size())
        return nullptr;
    return &menu->items[static_cast<size_t>(index)];
}

// Anything outside the menu means append: with three items, 0 to 3 stay as they are, while -1 and
// 7 both become 3. The menu must not be null.
int positionFor(const MenuData* menu, int position)
{
    const int count = static_cast<int>(menu->items.size());
    return position < 0 || position > count ? count : position;
}

// Sends to the target, then to the application when the target does not take it.
bool sendToTargetOrApplication(EventTarget* target, uint32_t id, EventData* data)
{
    if (target != nullptr && target->sendEvent(id, data))
        return true;
    Application* app = Application::getApplication();
    // The comparison with target keeps the application from getting the same event twice when it
    // is the target itself.
    return app != nullptr && app != target && app->sendEvent(id, data);
}

// Offers the whole menu first, with command id -1. A handler that takes this event answers for the
// menu and its submenus, and no single updates follow; otherwise each command is offered by itself
// and submenus are walked the same way.
void updatePopupMenu(HMenu menu, EventTarget* target, int depth)
{
    // Submenus that lead back into themselves end here.
    if (menu.isNull() || depth > 16)
        return;
    CommandUpdateEventData whole(-1, &menu);
    if (sendToTargetOrApplication(target, kEventMenuOpening, &whole))
        return;
    // Read after the opening event, so items added by a handler that did not take it are still
    // updated.
    const int count = menu.getItemCount();
    for (int i = 0; i < count; ++i)
    {
        const int type = menu.getItemTypeAt(i);
        if (type == kMenuItemCommand)
        {
            CommandUpdateEventData one(menu.getCmdIdAt(i), &menu);
            sendToTargetOrApplication(target, kEventCommandUpdate, &one);
        }
        else if (type == kMenuItemSubMenu)
            updatePopupMenu(menu.getHSubMenuAt(i), target, depth + 1);
    }
}

} // namespace

// Drops a single '&' and keeps the character after it, so "&Save && Exit" becomes "Save & Exit"
// and a trailing '&' vanishes. The length limit counts the characters kept. Null gives an empty
// string.
std::string applyMnemonicRule(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    size_t chars = 0;
    bool keepNext = false;
    for (const char* p = text; *p != 0; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '&' && !keepNext)
        {
            keepNext = true;
            continue;
        }
        keepNext = false;
        // Count characters, not bytes, so a UTF-8 sequence is never cut.
        const bool continuation = (c & 0xC0) == 0x80;
        if (!continuation && ++chars > c_uMaxTitleChars)
            break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

void makeTitleString(const char* text, unsigned char* title)
{
    GP::setPascalString(title, applyMnemonicRule(text));
}

// Returns the adjusted position even when nothing is inserted here, as for Quit, so the result
// does not prove an insertion. In flags, 0x1 disables the item and 0x2 gives it a check mark.
int HMenu::insertCommandAt(int position, const char* text, int commandId, unsigned int flags,
                           unsigned int key)
{
    if (m_pMenu == nullptr)
        return position;
    position = positionFor(m_pMenu, position);
    const std::string converted = applyMnemonicRule(text);
    const uint32_t command = static_cast<uint32_t>(commandId);
    // The application menu has its own Quit item.
    if (command == kCommandQuit)
        return position;
    if (s_bUseAppMenuBar)
    {
        if (command == kCommandPreferences)
        {
            // Makes sure the application menu exists; its own Preferences item starts disabled and
            // is switched on instead of a second one being added.
            HMenuBar::getApplicationMenu();
            MenuManager::enableCommand(kCommandPreferences);
            return position;
        }
        // The id test ends the redirection: the forwarded call arrives with the application menu's
        // id and falls through to the normal insertion.
        if (command == kCommandAbout && m_pMenu->id != kApplicationMenuID)
        {
            HMenu appMenu = HMenuBar::getApplicationMenu();
            // The raw text is passed on, since a second mnemonic pass over the converted one would
            // lose a literal '&'. The position is fitted again to the application menu's own item
            // count.
            appMenu.insertCommandAt(position, text, commandId, flags, key);
            return position;
        }
    }
    MenuItem item;
    item.text = converted;
    item.commandId = command;
    item.attributes = c_uItemIgnoreMeta;
    item.enabled = (flags & 0x1) == 0;
    item.mark = (flags & 0x2) != 0 ? kMenuCheckMark : 0;
    if (key != 0)
        setItemKey(item, key);
    m_pMenu->items.insert(m_pMenu->items.begin() + position, std::move(item));
    ++m_iInserted;
    return position;
}

// An ordinary menu takes the submenu at the position. The bar appends it at the end whatever the
// position, and only when the submenu's inserted count is above zero, so fill a submenu before
// hanging it into the bar.
int HMenu::insertSubMenuAt(int position, const char* title, const HPopupMenu& submenu)
{
    if (m_pMenu == nullptr || submenu.getMenuData() == nullptr)
        return position;
    position = positionFor(m_pMenu, position);
    const std::string converted = applyMnemonicRule(title);
    MenuData* sub = submenu.getMenuData();
    if (!m_bIsMenuBar)
    {
        // The item keeps just the menu id, so the record goes to the manager, where getHSubMenuAt
        // looks it up.
        MenuManager::insertMenu(sub);
        MenuItem item;
        item.text = converted;
        item.submenuId = submenu.getMenuID();
        item.attributes = c_uItemIgnoreMeta;
        m_pMenu->items.insert(m_pMenu->items.begin() + position, std::move(item));
        ++m_iInserted;
    }
    else if (submenu.getInsertedCount() > 0)
    {
        // An empty menu is not shown in the bar.
        sub->title = converted;
        MenuManager::insertMenu(sub);
        MenuItem item;
        item.text = converted;
        item.submenuId = submenu.getMenuID();
        m_pMenu->items.push_back(std::move(item));
    }
    return position;
}

int HMenu::insertSeparatorAt(int position)
{
    if (m_pMenu == nullptr)
        return position;
    position = positionFor(m_pMenu, position);
    MenuItem item;
    // This text is the only sign of a separator; getItemTypeAt tests for it. Separators do not
    // raise m_iInserted.
    item.text = "-";
    m_pMenu->items.insert(m_pMenu->items.begin() + position, std::move(item));
    return position;
}

// Erases the entry alone: a submenu's MenuData is not disposed with it, m_iInserted stays, and
// later items move down one position.
void HMenu::destroyItemAt(int position)
{
    if (itemOf(m_pMenu, position) != nullptr)
        m_pMenu->items.erase(m_pMenu->items.begin() + position);
}

int HMenu::getCmdIdAt(int position) const
{
    const MenuItem* it = itemOf(m_pMenu, position);
    return it != nullptr ? static_cast<int>(it->commandId) : -1;
}

// The submenu test comes first, so a submenu titled "-" is still a submenu. A position outside the
// menu reads as a command, for which getCmdIdAt gives -1.
int HMenu::getItemTypeAt(int position) const
{
    const MenuItem* it = itemOf(m_pMenu, position);
    if (it == nullptr)
        return kMenuItemCommand;
    if (it->submenuId > 0)
        return kMenuItemSubMenu;
    return it->text == "-" ? kMenuItemSeparator : kMenuItemCommand;
}

// Unlike insertion, this does not run applyMnemonicRule. The text passes through a Pascal string,
// whose leading length byte allows 255 bytes at most. Setting "-" turns a command into a separator
// for getItemTypeAt.
void HMenu::setItemTextAt(int position, const char* text)
{
    MenuItem* it = itemOf(m_pMenu, position);
    if (it == nullptr || text == nullptr)
        return;
    unsigned char pascal[256];
    GP::setPascalString(pascal, text);
    it->text = GP::makeString(pascal);
}

// Leaves text untouched when there is no item at the position.
void HMenu::getItemTextAt(int position, std::string& text) const
{
    const MenuItem* it = itemOf(m_pMenu, position);
    if (it != nullptr)
        text = it->text;
}

void HMenu::checkItemAt(int position, bool check)
{
    if (MenuItem* it = itemOf(m_pMenu, position))
        it->mark = check ? kMenuCheckMark : 0;
}

bool HMenu::getItemCheckedAt(int position) const
{
    const MenuItem* it = itemOf(m_pMenu, position);
    return it != nullptr && it->mark == kMenuCheckMark;
}

void HMenu::enableItemAt(int position, bool enable)
{
    if (MenuItem* it = itemOf(m_pMenu, position))
        it->enabled = enable;
}

bool HMenu::getItemEnabledAt(int position) const
{
    const MenuItem* it = itemOf(m_pMenu, position);
    return it != nullptr && it->enabled;
}

// Rebuilds the value setItemKey takes, or 0 for an item without a key. With 'K' and no modifier
// bits stored it gives 0x2000004B, because Command is the default.
unsigned int HMenu::getItemKeyAt(int position) const
{
    const MenuItem* it = itemOf(m_pMenu, position);
    if (it == nullptr || (it->keyChar == 0 && it->keyCode == 0))
        return 0;
    unsigned int key = it->keyChar != 0 ? it->keyChar : it->keyCode;
    if ((it->modifiers & DETAIL::kMenuNoCommandModifier) == 0)
        key |= 0x20000000u;
    if ((it->modifiers & DETAIL::kMenuShiftModifier) != 0)
        key |= 0x10000000u;
    if ((it->modifiers & DETAIL::kMenuControlModifier) != 0)
        key |= 0x40000000u;
    if ((it->modifiers & DETAIL::kMenuOptionModifier) != 0)
        key |= 0x80000000u;
    return key;
}

int HMenu::getItemCount() const
{
    return m_pMenu != nullptr ? static_cast<int>(m_pMenu->items.size()) : 0;
}

// Gives a null handle both for a position outside the menu and for an item without a submenu.
HMenu HMenu::getHSubMenuAt(int position) const
{
    const MenuItem* it = itemOf(m_pMenu, position);
    if (it == nullptr || it->submenuId == 0)
        return HMenu();
    return HMenu(MenuManager::getMenu(it->submenuId), false);
}

// Writes menu and position only on success. The handle names the menu that really holds the item,
// flagged as the bar when it is, since insertion and destroy treat the bar differently. The
// methods taking a command id work through this search, so they change one item even if the id
// occurs twice.
bool HMenu::findItemId(int commandId, HMenu& menu, int& position) const
{
    MenuData* holder = nullptr;
    int index = -1;
    if (!MenuManager::findCommand(m_pMenu, static_cast<uint32_t>(commandId), holder, index))
        return false;
    menu = HMenu(holder, holder == MenuManager::getMenuBar());
    position = index;
    return true;
}

// The position counts only within this menu: a match found in a submenu gives -1, as its index
// would mean nothing here.
int HMenu::findItemPosId(int commandId) const
{
    HMenu holder;
    int position = -1;
    if (!findItemId(commandId, holder, position) || holder.m_pMenu != m_pMenu)
        return -1;
    return position;
}

void HMenu::destroyItemId(int commandId)
{
    HMenu holder;
    int position = -1;
    if (findItemId(commandId, holder, position))
        holder.destroyItemAt(position);
}

void HMenu::setItemTextID(int commandId, const char* text)
{
    HMenu holder;
    int position = -1;
    if (findItemId(commandId, holder, position))
        holder.setItemTextAt(position, text);
}

void HMenu::checkItemId(int commandId, bool check)
{
    HMenu holder;
    int position = -1;
    if (findItemId(commandId, holder, position))
        holder.checkItemAt(position, check);
}

bool HMenu::getItemCheckedId(int commandId) const
{
    HMenu holder;
    int position = -1;
    return findItemId(commandId, holder, position) && holder.getItemCheckedAt(position);
}

void HMenu::enableItemId(int commandId, bool enable)
{
    HMenu holder;
    int position = -1;
    if (findItemId(commandId, holder, position))
        holder.enableItemAt(position, enable);
}

bool HMenu::getItemEnabledId(int commandId) const
{
    HMenu holder;
    int position = -1;
    return findItemId(commandId, holder, position) && holder.getItemEnabledAt(position);
}

void HMenu::getItemTextID(int commandId, std::string& text) const
{
    HMenu holder;
    int position = -1;
    if (findItemId(commandId, holder, position))
        holder.getItemTextAt(position, text);
}

// Destroys the menu together with the submenus its items name. This handle becomes null, but other
// handles to the same MenuData keep their pointer and must not be used afterwards. The tracker is
// told first, while the record still exists.
void HMenu::destroy(bool)
{
    if (m_pMenu == nullptr)
        return;
    MenuData* menu = m_pMenu;
    m_pMenu = nullptr;
    DETAIL::MenuTracker::instance().menuDisposed(menu);
    // Out of the menu list first, so a submenu that leads back here is not destroyed twice.
    menu->inMenuList = false;
    for (const MenuItem& it : menu->items)
    {
        MenuData* sub = m_bIsMenuBar
                            ? MenuManager::getMenuHandle(it.submenuId)
                            : (it.submenuId > 0 ? MenuManager::getMenuHandle(it.submenuId) : nullptr);
        if (sub != nullptr && sub != menu)
            HMenu(sub, false).destroy(true);
    }
    // Disposed last, because the loop above is still reading its items.
    MenuManager::dispose(menu);
}

bool HMenu::globalInit()
{
    s_bInit = true;
    return true;
}

void HMenu::globalDeinit()
{
    s_bInit = false;
}

// An id already in use is replaced by the next free one after s_iLastMenuID, up to 15999; if none
// is free, the requested id stays. With 128 taken and s_iLastMenuID at 1, the search starts at 2.
// While s_bIsTempPopUp is set, the id is kept even if taken.
void HPopupMenu::create(int menuId)
{
    int id = menuId;
    if (!s_bIsTempPopUp && MenuManager::getMenu(menuId) != nullptr)
    {
        for (int candidate = s_iLastMenuID + 1; candidate <= 15999; ++candidate)
            if (MenuManager::getMenu(candidate) == nullptr)
            {
                id = candidate;
                s_iLastMenuID = candidate;
                break;
            }
    }
    // Narrows the id to 16 signed bits: 40000 would become -25536.
    id = static_cast<int16_t>(id);
    m_pMenu = MenuManager::newMenu(id, "HPopupMenu");
    m_iMenuID = id;
    m_bIsMenuBar = false;
    m_iInserted = 0;
}

// Blocks in a nested event loop until the menu closes, and returns the chosen command or -1. Other
// events are handled meanwhile, so callers must expect their state to change during the call.
int HPopupMenu::run(EventTarget* target, WindowBase* window, bool sendCommand, const GP::Point* point)
{
    if (m_pMenu == nullptr)
        return -1;
    // A count rather than a flag, so a pop-up run from inside another keeps the guard raised until
    // the outer one ends.
    ++s_guardPopupMenu;
    DETAIL::MenuTracker& tracker = DETAIL::MenuTracker::instance();
    // A given point is in the window's content coordinates; the tracker's own mouse position is
    // already in menu coordinates.
    GP::Point where = point != nullptr ? *point : tracker.getMousePosition();
    MenuManager::insertMenu(m_pMenu);
    s_iLastMenuID = 1;
    // Done before the menu opens, so texts, check marks and enabled states set by the handlers are
    // there when it first shows.
    updatePopupMenu(*this, target, 0);

    // The window the pop-up shows over hosts it for the run and releases its mouse capture.
    if (window != nullptr)
    {
        if (auto* host = dynamic_cast<DETAIL::MenuHost*>(window->getImpl()))
        {
            const GP::Point size = window->getSize(true);
            const int top = host->getContentTop();
            // The host's area also covers the strip above the content, so its height grows by top
            // and a given point moves down by as much: with top 20, y 30 becomes 50.
            tracker.setHost(host, GP::Rect(0, 0, size.x, size.y + top));
            if (point != nullptr)
                where.y += top;
        }
        window->sendEvent(kEventWindowCaptureCancelled, nullptr);
    }
    // Cleared because this value is the fallback result below; a command left from an earlier run
    // would otherwise be returned.
    s_iSetSelectedCmdID = 0;
    s_iSetSelectedMenuWord = 0;
    tracker.openPopup(m_pMenu, where);
    // The loop delivers the window's mouse and key events (and loop timers) to the tracker.
    while (tracker.isTracking() && plat::EventLoop::isInitialised() && !plat::EventLoop::quitRequested())
        plat::EventLoop::runOnce(50);
    // When a quit request ended the loop, tracking may still be on; it is cancelled before the
    // choice is read.
    tracker.cancel();
    if (window != nullptr)
        tracker.restoreBarHost();
    const DETAIL::MenuTracker::Choice choice = tracker.takeChoice();

    int command = 0;
    // A negative index becomes a huge size_t and fails the range test too. The result is then
    // s_iSetSelectedCmdID, which stays 0 unless something set it during the run.
    if (choice.menu == nullptr || s_bUseAppMenuBar ||
        static_cast<size_t>(choice.index) >= choice.menu->items.size())
        command = s_iSetSelectedCmdID;
    else
    {
        s_iSetSelectedMenuWord = 0;
        command = static_cast<int>(choice.menu->items[static_cast<size_t>(choice.index)].commandId);
        s_iSetSelectedCmdID = command;
    }
    // Command 0 counts as no choice, so the caller gets -1 and no execute event is sent.
    if (command == 0)
        command = -1;
    if (sendCommand && command != -1)
    {
        CommandExecuteEventData data(static_cast<uint32_t>(command));
        sendToTargetOrApplication(target, kEventCommandExecute, &data);
    }
    --s_guardPopupMenu;
    return command;
}

// The flag is shared by all pop-up menus: from here until a PopupMenu is destroyed, create keeps
// whatever id it is given.
PopupMenu::PopupMenu()
{
    s_bIsTempPopUp = true;
}

PopupMenu::~PopupMenu()
{
    destroy(true);
    s_bIsTempPopUp = false;
}

// There is one bar record. Creating the bar again empties and reuses it, so older handles stay
// valid, but the menus that hung in it are not disposed.
void HMenuBar::create()
{
    MenuData* bar = MenuManager::getMenuBar();
    if (bar != nullptr)
        bar->items.clear();
    else
        bar = MenuManager::newMenuBar();
    m_pMenu = bar;
    m_bIsMenuBar = true;
    m_iInserted = 0;
}

// Adds whatever is missing of the bar, the application menu and its bar entry, so it can be called
// repeatedly. After HMenuBar::create has emptied the bar, the next call hangs the existing menu
// back in with its items intact.
HMenu HMenuBar::getApplicationMenu()
{
    MenuData* bar = MenuManager::getMenuBar();
    if (bar == nullptr)
        bar = MenuManager::newMenuBar();
    MenuData* appMenu = MenuManager::getMenuHandle(kApplicationMenuID);
    if (appMenu == nullptr)
    {
        appMenu = MenuManager::newMenu(kApplicationMenuID, "\xF0");
        MenuManager::insertMenu(appMenu);
        // The platform's own items: Preferences (off until the application enables it) and Quit.
        MenuItem prefs;
        prefs.text = "Preferences...";
        prefs.commandId = kCommandPreferences;
        prefs.enabled = false;
        appMenu->items.push_back(prefs);
        MenuItem separator;
        separator.text = "-";
        appMenu->items.push_back(separator);
        MenuItem quit;
        quit.text = "Quit";
        quit.commandId = kCommandQuit;
        // No modifiers are set, so the default applies and getItemKeyAt reports 0x20000051,
        // Command with 'Q'.
        quit.keyChar = 'Q';
        appMenu->items.push_back(quit);
    }
    // First in the bar, before every menu the application hangs in.
    const bool inBar = std::any_of(bar->items.begin(), bar->items.end(),
                                   [](const MenuItem& it) { return it.submenuId == kApplicationMenuID; });
    if (!inBar)
    {
        MenuItem entry;
        entry.submenuId = kApplicationMenuID;
        entry.text = appMenu->title;
        bar->items.insert(bar->items.begin(), entry);
    }
    return HMenu(appMenu, false);
}

// Like the two methods below, finds the item by command id, not by position, so it still hits the
// right one if a handler has moved items.
void CommandUpdateEventData::setItemText(const char* text)
{
    if (m_pMenu != nullptr)
        m_pMenu->setItemTextID(getCommandId(), text);
}

void CommandUpdateEventData::enableItem(bool enable)
{
    if (m_pMenu != nullptr)
        m_pMenu->enableItemId(getCommandId(), enable);
}

void CommandUpdateEventData::checkItem(bool check)
{
    if (m_pMenu != nullptr)
        m_pMenu->checkItemId(getCommandId(), check);
}

} // namespace QV::UIA

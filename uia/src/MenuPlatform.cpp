/*
 * Owns the live menus in one list and finds them by id or by the command ids of their items.
 * Submenus are linked by id rather than by pointer, so each step down looks the menu up again. The
 * installed bar sits in the same list with id 0, and id lookups pass over it.
 */
#include "uia/src/MenuPlatform.h"

#include <algorithm>

namespace QV::UIA::DETAIL
{

std::vector<std::unique_ptr<MenuData>> MenuManager::s_menus;
MenuData* MenuManager::s_pMenuBar = nullptr;

MenuData* MenuManager::newMenu(int id, const std::string& title)
{
    // Each menu is allocated on its own, so the returned pointer stays valid while the list grows
    // or loses other entries.
    auto menu = std::make_unique<MenuData>();
    menu->id = id;
    menu->title = title;
    s_menus.push_back(std::move(menu));
    return s_menus.back().get();
}

MenuData* MenuManager::newMenuBar()
{
    MenuData* bar = newMenu(0, std::string());
    s_pMenuBar = bar;
    return bar;
}

void MenuManager::dispose(MenuData* menu)
{
    // Cleared before the erase so that the bar pointer cannot outlive the menu. A pointer that is
    // not in the list erases nothing.
    if (menu == s_pMenuBar)
        s_pMenuBar = nullptr;
    std::erase_if(s_menus, [menu](const std::unique_ptr<MenuData>& m) { return m.get() == menu; });
}

MenuData* MenuManager::getMenuHandle(int id)
{
    // Searched from the back, so of several listed menus with one id the newest wins.
    for (auto it = s_menus.rbegin(); it != s_menus.rend(); ++it)
        if ((*it)->inMenuList && (*it)->id == id && it->get() != s_pMenuBar)
            return it->get();
    return nullptr;
}

MenuData* MenuManager::getMenu(int id)
{
    if (MenuData* listed = getMenuHandle(id))
        return listed;
    for (auto it = s_menus.rbegin(); it != s_menus.rend(); ++it)
        if ((*it)->id == id && it->get() != s_pMenuBar)
            return it->get();
    return nullptr;
}

namespace
{
// Depth first; the depth bounds submenus that lead back into their own menus.
bool findIn(MenuData* menu, MenuData* bar, uint32_t commandId, MenuData*& holder, int& index, int depth)
{
    // The root has depth 0, so seventeen levels are searched at the most. An id without a menu
    // arrives here as null and ends that branch.
    if (menu == nullptr || depth > 16)
        return false;
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItem& item = menu->items[i];
        // An item that opens a submenu is not a match even when it carries the command id.
        if (item.commandId == commandId && item.submenuId == 0)
        {
            holder = menu;
            index = static_cast<int>(i);
            return true;
        }
        // The bar hangs its menus by id, the application menu's negative id included.
        if (item.submenuId > 0 || (menu == bar && item.submenuId != 0))
        {
            if (findIn(MenuManager::getMenu(item.submenuId), bar, commandId, holder, index, depth + 1))
                return true;
        }
    }
    return false;
}
} // namespace

bool MenuManager::findCommand(MenuData* menu, uint32_t commandId, MenuData*& holder, int& index)
{
    return findIn(menu, s_pMenuBar, commandId, holder, index, 0);
}

void MenuManager::enableCommand(uint32_t commandId)
{
    MenuData* holder = nullptr;
    int index = -1;
    if (findCommand(s_pMenuBar, commandId, holder, index))
        holder->items[static_cast<size_t>(index)].enabled = true;
}

} // namespace QV::UIA::DETAIL

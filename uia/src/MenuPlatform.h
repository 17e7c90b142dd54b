// The menu manager the framework's menu handles stand on: menus with ids, items with command ids,
// texts, marks, key equivalents and submenu ids, the list of menus that submenus are found in, and
// the installed menu bar (a root menu whose items hang the bar's menus by id). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QV::UIA::DETAIL
{

// Key-equivalent modifiers of an item: 0 is the Command key alone.
enum : uint8_t
{
    kMenuShiftModifier = 1,
    kMenuOptionModifier = 2,
    kMenuControlModifier = 4,
    kMenuNoCommandModifier = 8,
};

struct MenuItem
{
    std::string text;
    uint32_t commandId = 0;
    uint32_t attributes = 0;
    bool enabled = true;
    uint8_t mark = 0;
    int submenuId = 0;
    // Key equivalent: a character ('A'-'Z', '0'-'9') or a framework key code; 0 for none.
    uint16_t keyChar = 0;
    uint16_t keyCode = 0;
    uint8_t modifiers = 0;
};

struct MenuData
{
    int id = 0;
    std::string title;
    std::vector<MenuItem> items;
    bool inMenuList = false; // hung into the menu list, where submenus are looked up
};

class MenuManager
{
public:
    // Makes a menu; it lives until dispose.
    static MenuData* newMenu(int id, const std::string& title);
    static void dispose(MenuData* menu);
    // A live menu of that id: one in the menu list first, else any; null when none.
    static MenuData* getMenu(int id);
    // Only menus in the menu list.
    static MenuData* getMenuHandle(int id);
    static void insertMenu(MenuData* menu) { menu->inMenuList = true; }

    // The installed menu bar (null when none) and the menu bar that `newMenuBar` makes empty.
    static MenuData* getMenuBar() { return s_pMenuBar; }
    static MenuData* newMenuBar();
    // The first item with the command id in the menu or, depth first, its submenus.
    static bool findCommand(MenuData* menu, uint32_t commandId, MenuData*& holder, int& index);
    // Enables every item with that command id in the installed bar's menus.
    static void enableCommand(uint32_t commandId);
    // Number of live menus (for checks that nothing leaks past destroy).
    static size_t liveMenuCount() { return s_menus.size(); }

private:
    static std::vector<std::unique_ptr<MenuData>> s_menus;
    static MenuData* s_pMenuBar;
};

} // namespace QV::UIA::DETAIL

// The framework's menus: copyable handles on the menu manager's menus (MenuPlatform.h). HMenu is any
// menu, HPopupMenu a menu with its own id shown as a pop-up or hung into another menu, HMenuBar the
// menu bar the main window draws as a strip, PopupMenu a pop-up whose id is taken as requested.
// Main thread only.
#pragma once

#include "gp/src/FourCharCode.h"
#include "gp/src/Point.h"

#include <cstdint>
#include <string>

namespace QV::UIA
{

class EventTarget;
class WindowBase;

namespace DETAIL
{
struct MenuData;
}

constexpr uint32_t kCommandPreferences = GP::fourCC("pref");
constexpr uint32_t kCommandAbout = GP::fourCC("abou");
constexpr int kApplicationMenuID = -28673;
constexpr uint8_t kMenuCheckMark = 165;

// Item kinds as getItemTypeAt reports them.
enum : int
{
    kMenuItemCommand = 0,
    kMenuItemSubMenu = 1,
    kMenuItemSeparator = 2,
};

// Drops single ampersands (the one after a dropped ampersand stays) and keeps at most 239
// characters of UTF-8 text.
std::string applyMnemonicRule(const char* text);
// The same into a length-prefixed title of 256 bytes.
void makeTitleString(const char* text, unsigned char* title);

class HMenu
{
public:
    HMenu() = default;
    HMenu(DETAIL::MenuData* menu, bool isMenuBar) : m_bIsMenuBar(isMenuBar), m_pMenu(menu) {}
    // Copies the reference; never disposes of the menu (only destroy does).
    virtual ~HMenu() = default;

    // Key: framework key code in the low 16 bits, modifiers in bits 28 (Shift), 29 (Command),
    // 30 (Control), 31 (Option); 0 for none. Flags: 1 disabled, 2 checked. Positions are 0-based;
    // a negative position means the end. Each returns the position used.
    int insertCommandAt(int position, const char* text, int commandId, unsigned int flags, unsigned int key);
    int insertSubMenuAt(int position, const char* title, const class HPopupMenu& submenu);
    int insertSeparatorAt(int position);
    void destroyItemAt(int position);

    int getCmdIdAt(int position) const;
    int getItemTypeAt(int position) const;
    void setItemTextAt(int position, const char* text);
    void getItemTextAt(int position, std::string& text) const;
    void checkItemAt(int position, bool check);
    bool getItemCheckedAt(int position) const;
    void enableItemAt(int position, bool enable);
    bool getItemEnabledAt(int position) const;
    // The item's key equivalent in the form insertCommandAt takes (Command bit included when the
    // item uses it); 0 for none.
    unsigned int getItemKeyAt(int position) const;
    int getItemCount() const;
    HMenu getHSubMenuAt(int position) const;

    // By command id: the first item with the id in this menu or, depth first, its submenus.
    bool findItemId(int commandId, HMenu& menu, int& position) const;
    int findItemPosId(int commandId) const;
    void destroyItemId(int commandId);
    void setItemTextID(int commandId, const char* text);
    void checkItemId(int commandId, bool check);
    bool getItemCheckedId(int commandId) const;
    void enableItemId(int commandId, bool enable);
    bool getItemEnabledId(int commandId) const;
    void getItemTextID(int commandId, std::string& text) const;

    // Disposes of the menu and its submenus (or of the menu bar); the handle becomes null.
    void destroy(bool unused = true);
    bool isNull() const { return m_pMenu == nullptr; }
    bool isMenuBar() const { return m_bIsMenuBar; }
    int getInsertedCount() const { return m_iInserted; }
    DETAIL::MenuData* getMenuData() const { return m_pMenu; }

    static bool globalInit();
    static void globalDeinit();
    static bool isInitialised() { return s_bInit; }
    static void setUseAppMenuBar(bool use) { s_bUseAppMenuBar = use; }
    static bool getUseAppMenuBar() { return s_bUseAppMenuBar; }

    // Pop-ups being tracked; while above zero chosen commands are recorded, not executed.
    static int s_guardPopupMenu;

protected:
    bool m_bIsMenuBar = false;
    int m_iInserted = 0;
    DETAIL::MenuData* m_pMenu = nullptr;

    static bool s_bUseAppMenuBar;
    static bool s_bInit;
};

class HPopupMenu : public HMenu
{
public:
    // Makes the menu under the requested id when that is free (or a PopupMenu exists), else under
    // the next free id after the last one handed out, up to 15999.
    void create(int menuId);
    int getMenuID() const { return m_iMenuID; }

    // Shows the pop-up at the point (window coordinates; the mouse position when null), tracks it
    // until the user chooses or cancels, and returns the chosen command id or -1. With sendCommand
    // the choice goes to the target as 1200 (to the application when the target does not take it).
    int run(EventTarget* target, WindowBase* window, bool sendCommand, const QV::GP::Point* point);

    static void setSelectedCmdID(int id) { s_iSetSelectedCmdID = id; }
    static int getSelectedCmdID() { return s_iSetSelectedCmdID; }
    static void setSelectedMenuWord(int word) { s_iSetSelectedMenuWord = word; }
    static int getSelectedMenuWord() { return s_iSetSelectedMenuWord; }

    static int s_iLastMenuID;
    static bool s_bIsTempPopUp;

protected:
    int m_iMenuID = 0;

    static int s_iSetSelectedCmdID;
    static int s_iSetSelectedMenuWord;
};

// A pop-up made while it exists takes its requested id unchanged; its menu goes with it.
class PopupMenu : public HPopupMenu
{
public:
    PopupMenu();
    ~PopupMenu() override;
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
};

class HMenuBar : public HMenu
{
public:
    // Replaces the installed menu bar by a new, empty one and takes it as this handle's.
    void create();
    // The application menu (id -28673) with its Preferences and Quit items, made and put first in
    // the installed menu bar when missing.
    static HMenu getApplicationMenu();
};

} // namespace QV::UIA

// Shows and tracks the framework's menus, which it draws itself: the menu bar as a strip at the top
// of the main window, its drop-down menus, pop-up menus and their submenus. The window that shows
// them (the host) feeds it its mouse and key events and draws it over its content after each paint.
// Main thread only.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::UIA
{

class Picture;

namespace DETAIL
{

struct MenuData;

class MenuHost
{
public:
    virtual ~MenuHost() = default;
    // The strip or an open menu changed: the host repaints and presents.
    virtual void menusChanged() = 0;
    // Menu coordinates are the host's whole drawing area, the menu bar's strip included; the
    // window's content begins this many rows further down.
    virtual int getContentTop() const = 0;
};

// The command of a chosen item, as the application's command handling takes it: recorded while a
// pop-up is tracked, else sent to the application as 1200 when the application menu bar is used.
// Answers whether it was handled.
bool processMenuCommand(MenuData* menu, int index);

class MenuTracker
{
public:
    struct Choice
    {
        MenuData* menu = nullptr;
        int index = -1; // 0-based item position
    };

    static constexpr int kBarHeight = 22;
    static constexpr int kItemHeight = 20;
    static constexpr int kSeparatorHeight = 9;

    static MenuTracker& instance();

    // The host and the area menus must stay inside (its content, window coordinates); null to leave.
    void setHost(MenuHost* host, const QV::GP::Rect& bounds);
    MenuHost* getHost() const { return m_pHost; }
    // The window that shows the menu bar hosts the menus whenever no pop-up runs elsewhere.
    void setBarHost(MenuHost* host, const QV::GP::Rect& bounds);
    void restoreBarHost() { setHost(m_pBarHost, m_barBounds); }
    // The host's area changed size (menu coordinates).
    void updateBounds(const MenuHost* host, const QV::GP::Rect& bounds);
    // A host going away: tracking over it ends and it is forgotten.
    void forgetHost(const MenuHost* host);
    // Fed with every mouse position of the host, so a pop-up without a point opens at the mouse.
    void setMousePosition(const QV::GP::Point& point) { m_mouse = point; }
    QV::GP::Point getMousePosition() const { return m_mouse; }

    bool isTracking() const { return !m_open.empty(); }
    void openPopup(MenuData* menu, const QV::GP::Point& topLeft);
    void cancel();
    Choice takeChoice();

    // Each answers whether the event was the menus' (the host then passes it on to nobody else).
    bool mouseDown(const QV::GP::Point& point);
    bool mouseMove(const QV::GP::Point& point);
    bool mouseUp(const QV::GP::Point& point);
    // A framework key value (code and modifier bits): Escape ends tracking; otherwise the key
    // equivalents of the installed menu bar's enabled items.
    bool keyDown(uint32_t key);

    void menuDisposed(const MenuData* menu);

    // The strip across the port's width (when a menu bar is installed), then the open menus.
    void draw(Picture& port) const;
    void drawMenuBar(Picture& port) const;
    void drawOpenMenus(Picture& port) const;

    // Geometry, window coordinates.
    int getBarTitleCount() const;
    QV::GP::Rect getBarTitleRect(int index) const;
    int getOpenLevels() const { return static_cast<int>(m_open.size()); }
    QV::GP::Rect getMenuFrame(int level) const;
    QV::GP::Rect getItemRect(int level, int index) const;
    int getHighlighted(int level) const;
    int getBarHighlighted() const { return m_bFromBar && isTracking() ? m_iBarIndex : -1; }

private:
    struct OpenMenu
    {
        MenuData* menu = nullptr;
        QV::GP::Rect frame;
        int highlighted = -1;
    };

    MenuTracker() = default;
    void openBarMenu(int index);
    void openSubmenu(size_t level, int index);
    QV::GP::Rect frameFor(const MenuData* menu, QV::GP::Point topLeft) const;
    bool hitItem(const QV::GP::Point& point, size_t& level, int& index) const;
    int hitBarTitle(const QV::GP::Point& point) const;
    std::string barTitleText(int index) const;
    void choose(size_t level, int index);
    void changed() const;

    std::vector<OpenMenu> m_open;
    bool m_bFromBar = false;
    int m_iBarIndex = -1;
    bool m_bArmed = false; // a release chooses only after the pointer moved or pressed in the menus
    QV::GP::Point m_openedAt;
    QV::GP::Point m_mouse;
    Choice m_choice;
    MenuHost* m_pHost = nullptr;
    QV::GP::Rect m_bounds{0, 0, 1 << 20, 1 << 20};
    MenuHost* m_pBarHost = nullptr;
    QV::GP::Rect m_barBounds{0, 0, 1 << 20, 1 << 20};
};

} // namespace DETAIL
} // namespace QV::UIA

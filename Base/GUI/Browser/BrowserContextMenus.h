// The browser's context menus: for each tree category a menu for the tree (operations on the
// node's list as a whole) and one for the track list (operations on the selected tracks), built
// once from a table of what each category allows. A chosen entry sets the browser control it
// stands for, so that it does exactly what the same command from a controller does.
// User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserCategory.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <map>
#include <memory>
#include <utility>

class IAppBase;

namespace Base::GUI::Browser
{

class BrowserContextMenus : public QV::KGL::ControlListener
{
public:
    // The toolkit ids of the two kinds of menu.
    static constexpr uint32_t kTreeMenuID = 0;
    static constexpr uint32_t kListMenuID = 1;

    explicit BrowserContextMenus(IAppBase* app);
    ~BrowserContextMenus() override;

    // Builds every menu; the deck entries follow the number of decks the mixer has now.
    void createContextMenus();
    // Fills one menu; false when the category has no such menu.
    static bool createContextMenu(EBrowserCategory category, bool tree, QV::KGL::PopupMenu& menu, unsigned decks);
    void clearContextMenus();
    QV::KGL::PopupMenu* getMenu(EBrowserCategory category, bool tree) const;
    QV::KGL::PopupMenu* getCurrContextMenu() const { return m_pCurrContextMenu; }
    // Pops up the category's menu at the point of the form; false when it has none.
    bool showContextMenu(EBrowserCategory category, const QV::GP::Point& point, bool tree, QV::KGL::Form* form);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    // Sets the control a chosen entry stands for; false for an entry of no control.
    bool handleContextMenu(bool tree, int entry);

private:
    IAppBase* m_pApp;
    std::map<std::pair<EBrowserCategory, bool>, std::unique_ptr<QV::KGL::PopupMenu>> m_mapContextMenus;
    QV::KGL::PopupMenu* m_pCurrContextMenu = nullptr;
};

} // namespace Base::GUI::Browser

// The toolkit's context and drop-down menu: a control that an owner fills in code (or reads from a
// record) and opens at a point. Entries have a label, a user datum, a disabled flag, a mark state
// and optionally a sub-menu owned by the entry. A menu with its open sub-menus is a cascade; its
// top menu (the root) is the only control in the form: it takes the mouse for the whole cascade,
// draws every open member and holds the capture. One cascade is open at a time in the process.
// popup returns at once; the choice reaches the listeners as 100001, then 100101 when it closes.
//
// User-interface thread only; the class-wide pointers are plain statics. Sub-menus form a tree:
// a menu that would make a cycle or be held twice is refused, so every walk ends.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"

#include <memory>
#include <string>
#include <vector>

namespace QV::KGL
{

class Font;
class PopupMenu;

// Event 100001 of a menu: the causing event, the chosen entry's index and the menu holding it.
struct PopupMenuEventData : ControlEventData
{
    PopupMenuEventData(uint32_t eventID, QV::UIA::EventData* data, int32_t i, PopupMenu* m)
        : ControlEventData(eventID, data), index(i), menu(m)
    {
    }
    int32_t index;
    PopupMenu* menu;
};

class PopupMenu : public Control
{
public:
    struct Entry
    {
        std::string text;
        std::string caption;
        int32_t userData = -1;
        bool disabled = false;
        int32_t state = 0; // 0 no mark column, 1 marked, 2 unmarked
        PopupMenu* subMenu = nullptr;
    };

    enum : uint32_t
    {
        kEventMenuClosed = 100101,
    };
    // Deeper sub-menus than this are refused.
    static constexpr int kMaxDepth = 16;
    // The framework's key code of Escape.
    static constexpr uint32_t kKeyEscape = 1;

    static uint32_t s_uIDFont;
    static uint32_t s_colorBackground;
    static uint32_t s_colorSelection;
    static uint32_t s_colorShadow;
    static uint32_t s_colorContent;
    static bool s_bUseSelectionFont;
    static PopupMenu* m_pMasterPopup;
    static PopupMenu* m_pLastHighLightedPopup;

    PopupMenu();
    ~PopupMenu() override;

    static void init(uint32_t fontID, uint32_t background, uint32_t selection, uint32_t shadow,
                     uint32_t content, bool useSelectionFont);
    void reloadDefaults();
    void setFontID(int id);
    void setUseSelectionFont(bool on) { m_bUseSelectionFont = on; }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 0 and 1; written as 1. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    virtual QV::GP::Rect getOriginalPos() const { return m_originalPos; }
    virtual void getContentSize(int& width, int& height) const;
    virtual bool isMenu() const { return true; }

    int addEntry();
    int addEntry(const char* label, const char* caption, int userData);
    int addSeparator();
    bool setString(int index, const char* label, const char* caption);
    bool setUserData(int index, int userData);
    bool disableEntry(int index, bool disabled);
    bool setState(int index, int state);
    int getState(int index) const;
    bool setSeparator(int index);
    // Refused (false) for null, this menu, a menu above it or one held by an entry already.
    bool setSubMenu(int index, PopupMenu* menu);
    int findIdxFromUserData(int userData) const;
    bool containsStateItems() const;
    void clear();
    void deleteSubMenus(bool deleteThem);
    int getEntryCount() const { return static_cast<int>(m_entries.size()); }
    const Entry* getEntry(int index) const
    {
        return validIndex(index) ? m_entries[static_cast<size_t>(index)] : nullptr;
    }

    int getLineHeight() const;
    int getLongestLine() const;
    void getPercentVisible(float& x, float& y) const;
    Font* getRootFont() const;
    Form* getRootForm();
    bool AnySubMenusInvalidInt() const;

    void popup(QV::GP::Point point, Form* form, bool overlay, bool capture);
    void close(bool clearMaster);
    void closeSubMenus();
    static void closeCascade();
    void closeMenu(bool choose);
    static void redrawCascade();
    void calculateCascadeArea(QV::GP::Rect& area) const;

    bool selectEntry(PopupMenu* menu, int index, uint32_t eventID, QV::UIA::EventData* data);
    bool onSelectEntry(QV::GP::Point point, uint32_t eventID, QV::UIA::EventData* data);
    PopupMenu* getSelectedMenu();
    void resetSelectionCascade();
    bool selectCascadeEntryFromUserData(int userData);
    void getSelectedMenuAsPath(std::string& path);

    static PopupMenu* walkCascade(QV::GP::Point& point);
    PopupMenu* findSubMenu(QV::GP::Point& point);
    int findMenuEntry(QV::GP::Point point) const;
    void setScrollOffset(QV::GP::Point offset);

    bool isOpen() const { return m_bOpen; }
    PopupMenu* getRoot() { return m_pRoot != nullptr ? m_pRoot : this; }
    const QV::GP::Rect& getPopupRect() const { return m_popupRect; }
    const QV::GP::Rect& getContentRect() const { return m_contentRect; }
    const QV::GP::Rect& getHandleRect() const { return m_handleRect; }
    QV::GP::Point getScrollOffset() const { return m_scrollOffset; }
    bool hasScrollBar() const { return m_bHasScrollBar; }
    int32_t getHighlighted() const { return m_iHighlighted; }
    int32_t getReleaseGuard() const { return m_iReleaseGuard; }

    // Public layout, colours, choice and trigger mode: owners set them between building and popup.
    int32_t m_iLineSpacing = 2;
    int32_t m_iMargin = 4;
    // Room between a row's edges and its text, so the text never meets the highlight's edge.
    int32_t m_iTextInset = 6;
    int32_t m_iSymbolSize = 3;
    int32_t m_iShadowSize = 1;
    int32_t m_iFixedWidth = -1;
    int32_t m_iMinWidth = -1;
    int32_t m_iMaxHeight = -1;
    int32_t m_iScrollBarWidth = 12;
    uint32_t m_colorBackground;
    uint32_t m_colorSelection;
    uint32_t m_colorShadow;
    uint32_t m_colorContent;
    int32_t m_iSelected = -1;
    int32_t m_eTriggerMode = 1; // 0 none, 1 right button, 2 left button, 3 either

protected:
    bool onLButtonDown(QV::GP::Point point, bool shift, bool command, QV::UIA::EventData* data);
    bool onRButtonDown(QV::GP::Point point, bool shift, bool command, QV::UIA::EventData* data);
    bool onLButtonUp(QV::GP::Point point, bool shift, bool command, QV::UIA::EventData* data);
    bool onMouseMove(QV::GP::Point point, bool shift, bool command, QV::UIA::EventData* data);
    bool onMouseWheel(short delta, bool shift, bool command, QV::UIA::EventData* data);
    QV::GP::Rect calcPopupPos(QV::GP::Point& point, const QV::GP::Point& size, const QV::GP::Point& area);
    void extendRootMenuPos(QV::GP::Rect rect);
    void drawPopupTransparent(QV::UIA::Picture& picture, QV::GP::Rect& rect);
    void drawScrollBars(QV::UIA::Picture& picture);
    void drawScrollBar(QV::UIA::Picture& picture, QV::GP::Rect& rect);
    void drawScrollHandle(QV::UIA::Picture& picture, QV::GP::Rect& rect);
    void drawTextContent(QV::UIA::Picture& picture, QV::GP::Rect& rect);

private:
    bool validIndex(int index) const { return index >= 0 && index < getEntryCount(); }
    bool holdsInTree(const PopupMenu* menu, int depth) const;
    void setRootOfTree(PopupMenu* root, int depth);
    bool onRelease(QV::GP::Point point, QV::UIA::EventData* data);
    // A press while the cascade is open: on a member it is the cascade's; elsewhere it closes the
    // cascade and is not used, so the control under the pointer gets it.
    bool pressOnCascade(QV::GP::Point point, QV::UIA::EventData* data);
    FontManager* rootFontManager();

    int32_t m_iReleaseGuard = -1;
    PopupMenu* m_pRoot = nullptr;
    bool m_bOverlay = false;
    QV::GP::Point m_scrollOffset;
    bool m_bDraggingHandle = false;
    bool m_bHasScrollBar = false;
    int32_t m_iDragStartY = 0;
    QV::GP::Point m_dragStartOffset;
    QV::GP::Rect m_scrollBarRect;
    QV::GP::Rect m_handleRect;
    QV::GP::Rect m_contentRect;
    std::vector<Entry*> m_entries;
    int32_t m_iHighlighted = -1;
    QV::GP::Rect m_popupRect;
    bool m_bOpen = false;
    QV::GP::Rect m_originalPos;
    DETAIL::ResourceRef<Font, FontManager> m_font;
    bool m_bUseSelectionFont;
    // Listeners may delete the menu that tells them of a choice; this tells whether it lives on.
    std::shared_ptr<int> m_pLife = std::make_shared<int>(0);
};

} // namespace QV::KGL

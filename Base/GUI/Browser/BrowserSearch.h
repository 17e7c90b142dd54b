// The browser's search field: a text field, a search-in button and a history button in the left
// column. The list filters as the user types: each change of the text, once per panel update,
// runs the search over the list that was shown when typing began, so deleting a letter widens the
// results again; an emptied field goes back to that list. Return commits the text: the canonical
// form goes into the field and into a history of the last 20 distinct searches, and a text the
// parser refuses is logged with a caret under the fault. User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "foundation/String.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <array>
#include <string>

namespace QV::KGL
{
class TextEditControl;
}

namespace Base::GUI::Browser
{

class BrowserSearch : public BrowserComponentBase, public QV::KGL::ControlListener
{
public:
    static constexpr const char* kClassID = "Disqora.BrowserSearch";
    static constexpr uint32_t kTextControl = 3;
    static constexpr uint32_t kRefineButton = 9;
    static constexpr uint32_t kHistoryButton = 16;
    static constexpr uint32_t kHistoryMenu = 5563;
    static constexpr uint32_t kRefineMenu = 5564;
    static constexpr int kHistorySlots = 20;
    static constexpr int kHistoryMenuHeight = 140;
    // User data of the search-in menu's heading and of its "shown list only" entry.
    static constexpr int kRefineHeading = -1;
    static constexpr int kRefinePlaylist = -2;

    BrowserSearch();
    ~BrowserSearch() override;
    static QV::KGL::Form* createObject() { return new BrowserSearch(); }

    void deInit() override;
    void setOwner(IAppBase* app, BrowserFormBase* owner) override;
    void onReloadForm() override;
    void onUpdate(bool full) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    // The "Browser Search" command: the field takes the keys with its whole text selected.
    void enterSearchEntry();
    void leaveEditMode();
    // Parses and runs one search; false when the parser refused the text.
    bool search(const String& text, bool selectInPlace, bool refine, bool showCanonical);
    // Three warning lines: the message, the text as typed, a caret under the fault.
    static void displaySearchExpressionError(const String& text, int position, const String& errorText);
    // The history newest first into the menu; true when it holds at least one entry.
    bool prepareSearchHistoryMenu(QV::KGL::PopupMenu* menu);
    void createSearchPopup();

    QV::KGL::PopupMenu& getHistoryMenu() { return m_historyMenu; }
    QV::KGL::PopupMenu& getRefineMenu() { return m_refineMenu; }
    const String& getHistorySlot(int slot) const { return m_searchHistory[static_cast<size_t>(slot)]; }
    int getNextHistorySlot() const { return m_nNextHistorySlot; }
    QV::KGL::TextEditControl* getTextControl() const;

private:
    bool storeShown() const;
    // Search as you type: the text changed while the field is being edited.
    void onTyped(const std::string& text);
    // Leaves the typed search; restore shows the list of before again (the field was emptied or
    // the edit cancelled).
    void endTyping(bool restore);
    void chooseRefineEntry(int index);
    void chooseHistoryEntry(int index);

    QV::KGL::PopupMenu m_historyMenu;
    QV::KGL::PopupMenu m_refineMenu;
    std::array<String, kHistorySlots> m_searchHistory;
    int m_nNextHistorySlot = 0;
    // While the field is edited: whether a typed search runs, and the text it last searched.
    bool m_bEditing = false;
    bool m_bTyping = false;
    // Whether the typed search has searched since it began, and so moved the browser.
    bool m_bTypedSearchRan = false;
    std::string m_strTyped;
};

} // namespace Base::GUI::Browser

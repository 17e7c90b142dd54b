// The list page: the track list showing the list the tree selected, with the list flags, the
// keyboard selection moves of the browser commands and the header switch. A double click on a
// track loads it into the focused deck; one in the pre-listen column, or its pre-listen button,
// goes to the pre-listen player. The page drags the selected tracks (to the decks, the tree,
// other lists) and takes drops of tracks onto its list. A right click on the list's heading opens
// the column menu; the search and store buttons of the cells search through the panel. The two
// column layouts (normal and history lists) and the cell settings live in the application's
// settings. The page's form holds the track list as control 1. User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "Base/GUI/Browser/DisqoraListControl.h"
#include "app/api/IAppBaseSink.h"
#include "kgl/src/Lists/ListControlBase_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <memory>

namespace Base::GUI::Browser
{

class BrowserPageList : public BrowserComponentBase,
                        public QV::KGL::ControlListener,
                        public IAppBaseSink,
                        public DisqoraListControlSink
{
public:
    static constexpr uint32_t kListControlID = 1;
    using ListEvent = QV::KGL::DETAIL::ListControlBase::ListControlEventData;

    BrowserPageList() = default;
    ~BrowserPageList() override;

    static constexpr uint32_t kColumnMenuID = 0;
    // "Deck Focus Select": the deck a double click loads.
    static constexpr unsigned kDeckFocusSelect = 9;

    void onReloadForm() override;
    void onUpdate(bool force) override;
    // Hidden, the page forgets the track it was to scroll to.
    void onActivate(bool active) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    // The column menu at a point of the page's form: one checked entry per shown column.
    bool showContextMenu(const QV::GP::Point& point);

    // The list's layouts and cell settings ("Browser.List.Normal", "Browser.List.History",
    // "Browser.Trackstore.Hide", "Browser.List.AllowInplaceEdit").
    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;
    void onSettingsRetrieve(IAppBase* app, Settings& settings) override;

    DisqoraListControl* getListControl() const;
    void setCurrContentList(const SmartPtr<ContentList>& list, int flags);
    const SmartPtr<ContentList>& getCurrContentList() const { return m_pCurrContentList; }
    void select(bool forward, bool page, bool toEnd, bool extend);
    void showListHeader(bool show);
    // The list scrolls the entry into view at the next update, unless the page is hidden by then.
    void showInvisibleTrack(const SmartPtr<ContentEntry>& entry);

    // The track list's requests.
    void onActivateRequest(SmartPtr<ContentEntry>& entry, int row) override;
    void onPreListenRequest(SmartPtr<ContentEntry>& entry) override;
    void onSearchRequest(const SearchExpression& expression) override;
    void onTreeSelectRequest(const String& path) override;
    void onDisqoraListControlOperationCompleted() override;

    // The list's drag and drop (the grid list's events 100102, 100104, 100105).
    bool onDragRequest(ListEvent* event);
    bool onDropRequest(ListEvent* event);
    bool onDropReceive(ListEvent* event);
    const DisqoraDragDropFormat& getDragData() const { return m_dragData; }

private:
    String currentTreePath() const;

    DisqoraDragDropFormat m_dragData;
    SmartPtr<ContentList> m_pCurrContentList;
    DisqoraListControl* m_pListControl = nullptr;
    std::unique_ptr<QV::KGL::PopupMenu> m_pColumnMenu;
    bool m_bAppSink = false;
    SmartPtr<ContentEntry> m_pInvisibleTrack;
};

} // namespace Base::GUI::Browser

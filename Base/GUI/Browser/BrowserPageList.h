// The list page: the track list showing the list the tree selected, with the list flags, the
// keyboard selection moves of the browser commands and the header switch. A double click on a
// track loads it into the focused deck; one in the pre-listen column goes to the pre-listen
// player. The page drags the selected tracks (to the decks, the tree, other lists) and takes
// drops of tracks onto its list. The page's form holds the track list as control 1.
// User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "Base/GUI/Browser/DisqoraListControl.h"
#include "kgl/src/Lists/ListControlBase_KGL.h"

namespace Base::GUI::Browser
{

class BrowserPageList : public BrowserComponentBase,
                        public QV::KGL::ControlListener,
                        public DisqoraListControlSink
{
public:
    static constexpr uint32_t kListControlID = 1;
    using ListEvent = QV::KGL::DETAIL::ListControlBase::ListControlEventData;

    BrowserPageList() = default;
    ~BrowserPageList() override;

    void onReloadForm() override;
    void onUpdate(bool force) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    DisqoraListControl* getListControl() const;
    void setCurrContentList(const SmartPtr<ContentList>& list, int flags);
    const SmartPtr<ContentList>& getCurrContentList() const { return m_pCurrContentList; }
    void select(bool forward, bool page, bool toEnd, bool extend);
    void showListHeader(bool show);

    // The track list's requests.
    void onActivateRequest(SmartPtr<ContentEntry>& entry, int row) override;
    void onPreListenRequest(SmartPtr<ContentEntry>& entry) override;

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
};

} // namespace Base::GUI::Browser

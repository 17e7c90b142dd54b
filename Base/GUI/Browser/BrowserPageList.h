// The list page: the track list showing the list the tree selected, with the list flags, the
// keyboard selection moves of the browser commands and the header switch. The page's form holds
// the track list as control 1. User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "Base/GUI/Browser/DisqoraListControl.h"

namespace Base::GUI::Browser
{

class BrowserPageList : public BrowserComponentBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kListControlID = 1;

    BrowserPageList() = default;
    ~BrowserPageList() override;

    void onReloadForm() override;
    void onUpdate(bool force) override;
    bool onControlEvent(uint32_t, uint32_t, QV::KGL::ControlEventData*) override { return false; }

    DisqoraListControl* getListControl() const;
    void setCurrContentList(const SmartPtr<ContentList>& list, int flags);
    const SmartPtr<ContentList>& getCurrContentList() const { return m_pCurrContentList; }
    void select(bool forward, bool page, bool toEnd, bool extend);
    void showListHeader(bool show);

private:
    SmartPtr<ContentList> m_pCurrContentList;
    DisqoraListControl* m_pListControl = nullptr;
};

} // namespace Base::GUI::Browser

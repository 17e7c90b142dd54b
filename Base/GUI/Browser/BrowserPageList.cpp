#include "Base/GUI/Browser/BrowserPageList.h"

#include "Base/GUI/Browser/FormPlaces.h"

namespace Base::GUI::Browser
{

BrowserPageList::~BrowserPageList()
{
    if (DisqoraListControl* list = getListControl())
    {
        list->removeEventListener(this);
        list->setContentList(SmartPtr<ContentList>(), 0);
    }
}

DisqoraListControl* BrowserPageList::getListControl() const
{
    return dynamic_cast<DisqoraListControl*>(getControl(kListControlID));
}

void BrowserPageList::onReloadForm()
{
    DisqoraListControl* list = placeControl(*this, kListControlID, new DisqoraListControl());
    if (list == nullptr)
        return;
    if (list != m_pListControl)
        list->addEventListener(this);
    m_pListControl = list;
    list->setApp(m_pApp);
    list->setListFontID(11);
    list->setHeaderFontID(12);
    list->setListSelectedFontID(13);
    list->setStandardRowHeight(18);
    list->setListTextBorderLeft(4);
    list->setHeaderTextBorderLeft(4);
    list->setBackgroundColor(0xff2a2e2f);
    list->setHeaderColor(0xff4a5051);
    list->setListColor(DisqoraListControl::kBaseRowColour);
    list->setListSelectionColor(0xff6a7f86);
    list->setSelectionMode(QV::KGL::eSelectionMultiple);
    list->setContentList(m_pCurrContentList, 0);
}

void BrowserPageList::onUpdate(bool force)
{
    if (DisqoraListControl* list = getListControl())
    {
        list->refreshIfChanged();
        if (force)
            list->invalidate(0);
    }
}

void BrowserPageList::setCurrContentList(const SmartPtr<ContentList>& list, int flags)
{
    m_pCurrContentList = list;
    if (DisqoraListControl* control = getListControl())
        control->setContentList(list, flags);
}

void BrowserPageList::select(bool forward, bool page, bool toEnd, bool extend)
{
    if (DisqoraListControl* list = getListControl())
        list->select(forward, page, toEnd, extend);
}

void BrowserPageList::showListHeader(bool show)
{
    if (DisqoraListControl* list = getListControl())
        list->setShowHeader(show);
}

} // namespace Base::GUI::Browser

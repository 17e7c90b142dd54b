/*
 * Creates the panel's pages and button bars, and on destruction takes the pages out of use before
 * the members are freed.
 */
#include "Base/GUI/Browser/BrowserForm.h"

#include "Base/GUI/Browser/BrowserControlsTrackEdit.h"
#include "Base/GUI/Browser/BrowserControlsList.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPageTrackEdit.h"
#include "Base/GUI/Browser/BrowserPageTrackstore.h"
#include "Base/GUI/Browser/BrowserControlsTrackstore.h"
#include "Base/GUI/Browser/BrowserShortCutsForm.h"

namespace Base::GUI::Browser
{

BrowserForm::BrowserForm(IAppBase* app) : BrowserFormBase(app)
{
    QV::KGL::Form::addFormClass(BrowserShortCutsForm::kClassID, &BrowserShortCutsForm::createObject);
    m_pPageEmpty = std::make_unique<BrowserComponentBase>();
    m_pPageList = std::make_unique<BrowserPageList>();
    m_pPageTrackEdit = std::make_unique<BrowserPageTrackEdit>(app, true);
    // The store page comes before its bar, which is given a raw pointer to it.
    m_pPageTrackstore = std::make_unique<BrowserPageTrackstore>(app, m_spContentListPurchased);
    m_pControlsTrackstore = std::make_unique<BrowserControlsTrackstore>(app, m_pPageTrackstore.get());
    m_pControlsTrackEdit = std::make_unique<BrowserControlsTrackEdit>(app);
    m_pControlsEmpty = std::make_unique<BrowserComponentBase>();
    m_pControlsList = std::make_unique<BrowserControlsList>(app);
}

BrowserForm::~BrowserForm()
{
    setCurrPage(nullptr);
    removeAllPages();
    // Detached here while the members still exist; the bar's own destructor then finds no list
    // control to unsubscribe from, whatever order the members are destroyed in.
    if (m_pControlsList)
        m_pControlsList->setAttachedListControl(nullptr);
}

} // namespace Base::GUI::Browser

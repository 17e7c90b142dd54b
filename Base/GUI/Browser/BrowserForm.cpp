#include "Base/GUI/Browser/BrowserForm.h"

#include "Base/GUI/Browser/BrowserControlsList.h"
#include "Base/GUI/Browser/BrowserPageList.h"

namespace Base::GUI::Browser
{

BrowserForm::BrowserForm(IAppBase* app) : BrowserFormBase(app)
{
    m_pPageEmpty = std::make_unique<BrowserComponentBase>();
    m_pPageList = std::make_unique<BrowserPageList>();
    m_pControlsEmpty = std::make_unique<BrowserComponentBase>();
    m_pControlsList = std::make_unique<BrowserControlsList>(app);
}

BrowserForm::~BrowserForm()
{
    setCurrPage(nullptr);
    removeAllPages();
    if (m_pControlsList)
        m_pControlsList->setAttachedListControl(nullptr);
}

} // namespace Base::GUI::Browser

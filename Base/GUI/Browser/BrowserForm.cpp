#include "Base/GUI/Browser/BrowserForm.h"

#include "Base/GUI/Browser/BrowserPageList.h"

namespace Base::GUI::Browser
{

BrowserForm::BrowserForm(IAppBase* app) : BrowserFormBase(app)
{
    m_pPageEmpty = std::make_unique<BrowserComponentBase>();
    m_pPageList = std::make_unique<BrowserPageList>();
}

BrowserForm::~BrowserForm()
{
    setCurrPage(nullptr);
    removeAllPages();
}

} // namespace Base::GUI::Browser

// The browser panel the main window shows: the base with its pages made.
#pragma once

#include "Base/GUI/Browser/BrowserFormBase.h"

namespace Base::GUI::Browser
{

class BrowserForm : public BrowserFormBase
{
public:
    explicit BrowserForm(IAppBase* app);
    ~BrowserForm() override;
};

} // namespace Base::GUI::Browser

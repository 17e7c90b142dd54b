// What most preferences pages share: the application they were made with, and a listener that
// the page registers with each control it answers. Main thread only.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPageBase.h"
#include "kgl/src/Controls/Control_KGL.h"

#include <initializer_list>

class IAppBase;

namespace Base::GUI::Preferences
{

class PreferenceDialogPage : public PreferenceDialogPageBase, public QV::KGL::ControlListener
{
public:
    explicit PreferenceDialogPage(IAppBase* app) : m_pApp(app) {}

protected:
    // Registers the page with each control of the list that the form holds.
    void listenTo(std::initializer_list<uint32_t> controlIDs)
    {
        for (uint32_t id : controlIDs)
            if (QV::KGL::Control* c = getControl(id))
                c->addEventListener(this);
    }

    IAppBase* m_pApp;
};

} // namespace Base::GUI::Preferences

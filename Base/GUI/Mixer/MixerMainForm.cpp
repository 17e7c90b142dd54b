/*
 * Builds a frame with two sections, master and clock, and shows one of them at a time through a
 * tab control. The sections are members of the form, while the tab holds plain pointers to them,
 * so the destructor has to take them out again. setView switches between them after createAndInit
 * has added both.
 */
#include "Base/GUI/Mixer/MixerMainForm.h"

#include "Base/GUI/Mixer/FormBinding.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"

namespace Base::GUI::Mixer
{

namespace
{
// Section resources by display style: big, then small.
constexpr uint32_t kMasterSection[2] = {20, 87};
constexpr uint32_t kClockSection[2] = {72, 88};
} // namespace

MixerMainForm::~MixerMainForm()
{
    // The sections are members and go before the form's controls.
    if (auto* tab = controlOf<QV::KGL::TabSubFormControl>(*this, kTabControl))
    {
        tab->removeForm(&m_master);
        tab->removeForm(&m_clock);
    }
}

bool MixerMainForm::createAndInit(uint32_t resourceID, IAppBase* app, int mode, int pair)
{
    setIAppBase(app);
    m_iMode = mode;
    if (!create(resourceID))
        return false;
    auto* tab = controlOf<QV::KGL::TabSubFormControl>(*this, kTabControl);
    if (tab == nullptr)
    {
        requireControl(*this, kTabControl, "section control (a tab sub-form)");
        return false;
    }
    const size_t style = mode == eDisplayBig ? 0 : 1;
    // Both sections get the frame's resource manager before their createAndInit, which builds them
    // from their resource numbers.
    m_master.setResourceManager(getResourceManager());
    m_clock.setResourceManager(getResourceManager());
    if (!m_master.createAndInit(kMasterSection[style], app, mode) || !m_clock.createAndInit(kClockSection[style], app, mode))
    {
        Log::log(Log::eError, String(L"Mixer: a mixer section form is missing or incomplete; the mixer is left out."));
        return false;
    }
    // Each section is hidden before it joins the tab; setView then activates the one to show.
    m_master.setVisible(false);
    tab->addForm(&m_master, false);
    m_clock.setVisible(false);
    tab->addForm(&m_clock, false);
    // Pair 0 opens the master section, any other number the clock section.
    setView(pair == 0 ? 0 : 1);
    return true;
}

void MixerMainForm::setView(int view)
{
    auto* tab = controlOf<QV::KGL::TabSubFormControl>(*this, kTabControl);
    if (tab == nullptr || view < 0 || view > 1)
        return;
    // The cast gives both branches of the conditional a common type, Form*.
    tab->activateForm(view == 0 ? static_cast<QV::KGL::Form*>(&m_master) : &m_clock);
}

QV::KGL::Form* MixerMainForm::getShownSection() const
{
    auto* tab = controlOf<QV::KGL::TabSubFormControl>(*this, kTabControl);
    return tab != nullptr ? tab->getEmbeddedForm() : nullptr;
}

} // namespace Base::GUI::Mixer

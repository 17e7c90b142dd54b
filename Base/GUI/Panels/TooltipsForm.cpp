/*
 * Puts the text sent by the tooltip manager into two text controls. The form is registered with
 * the manager from its constructor to its destructor, and reloadForm must have found the controls
 * before a tooltip can appear.
 */
#include "Base/GUI/Panels/TooltipsForm.h"

#include "Base/GUI/Panels/TooltipManager.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"

namespace Base::GUI::Panels
{

TooltipsForm::TooltipsForm(TooltipManager* manager) : m_pTooltipManager(manager)
{
    if (m_pTooltipManager != nullptr)
        m_pTooltipManager->addCallbackSink(this);
}

TooltipsForm::~TooltipsForm()
{
    if (m_pTooltipManager != nullptr)
        m_pTooltipManager->removeCallbackSink(this);
}

void TooltipsForm::reloadForm()
{
    // A control that is missing or of another type gives null, and onDisplayTooltip then skips it.
    m_pTitle = dynamic_cast<QV::KGL::TextEditControl*>(getControl(1));
    m_pText = dynamic_cast<QV::KGL::TextEditControl*>(getControl(2));
}

void TooltipsForm::onDisplayTooltip(const String& title, const String& text)
{
    if (m_pTitle != nullptr)
        m_pTitle->setText(static_cast<const char*>(title));
    if (m_pText != nullptr)
        m_pText->setText(static_cast<const char*>(text));
}

void TooltipsForm::onResetTooltip()
{
    onDisplayTooltip(String(), String());
}

} // namespace Base::GUI::Panels

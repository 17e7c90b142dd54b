/*
 * Finds the tooltip for a point by descending from a form into the forms nested in its controls,
 * then looking up form and control ids in a table of string ids. The innermost form with a match
 * wins; each outer form is tried only when those inside it have none. A hit is passed to the sinks
 * and returned to the caller. The point lookups need the form manager that init or
 * setFormContainer supplies, while lookups by form and control work from the table alone.
 */
#include "Base/GUI/Panels/TooltipManager.h"

#include "app/api/FrameWindowBase.h"
#include "app/api/IAppBase.h"
#include "foundation/StringTable.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"

#include <string>

namespace
{

// The sub-form controls whose inner form is looked up first.
bool holdsInnerForm(const QV::KGL::Control& control)
{
    // The names must match exactly; a control of another class is looked up by its own row and its
    // nested form is not searched.
    const std::string& name = control.getObjectClassID();
    return name == "Disqora.PanelSubForm" || name == "MultiSubForm" || name == "Disqora.TabSubForm";
}

} // namespace

bool TooltipManager::init(IAppBase* app)
{
    m_pApp = app;
    ::FrameWindowBase* window = app != nullptr ? app->getMainWindow() : nullptr;
    QV::KGL::ManagerContainer* container = window != nullptr ? window->getManagerContainer() : nullptr;
    // Any missing link in this chain leaves the manager null, and the point lookups then return
    // false.
    m_pFormManager = container != nullptr ? container->getFormManager() : nullptr;
    addTableRows();
    return true;
}

void TooltipManager::deInit()
{
    m_pApp = nullptr;
    m_pFormManager = nullptr;
    // Registered sinks stay; only the pointers and the rows go.
    m_mapTooltips.clear();
}

void TooltipManager::addTooltip(int formId, int controlId, const String& stringId)
{
    // The form id fills the upper 16 bits: form 69 with control 31 gives 69 * 65536 + 31 =
    // 4522015. Both ids must fit in 16 bits for keys to stay distinct.
    m_mapTooltips.emplace(key(uint32_t(formId), uint32_t(controlId)), stringId);
}

bool TooltipManager::existsTooltip(QV::KGL::Form* form, QV::KGL::Control* control) const
{
    if (form == nullptr)
        return false;
    // A null control counts as id 0, the row of the form itself.
    return m_mapTooltips.count(key(form->getID(), control != nullptr ? control->getID() : 0)) != 0;
}

bool TooltipManager::getTooltip(const String& stringId, ToolTip& tip)
{
    const char* id = static_cast<const char*>(stringId);
    if (!StringTable::exists(id))
        return false;
    const String& localised = StringTable::get(id);
    const int lineFeed = localised.find(L"\n", 0, true);
    if (lineFeed < 0)
    {
        // The title is not touched here, so the caller should pass a fresh tip.
        tip.text = localised;
        return true;
    }
    // For "Mute\nStops the sound" the line feed is at 4: the title keeps the first 4 characters
    // and the text drops the first 5, line feed included.
    tip.title = localised;
    tip.title.trimLeft(lineFeed);
    tip.text = localised;
    tip.text.cutLeft(lineFeed + 1);
    return true;
}

bool TooltipManager::getTooltip(QV::KGL::Form* form, QV::KGL::Control* control, ToolTip& tip) const
{
    if (form == nullptr)
        return false;
    const auto row = m_mapTooltips.find(key(form->getID(), control != nullptr ? control->getID() : 0));
    return row != m_mapTooltips.end() && getTooltip(row->second, tip);
}

bool TooltipManager::updateToolTip(QV::KGL::Form* form, QV::GP::Point point, int depth, bool pointInForm,
                                   ToolTip& tip)
{
    if (form != nullptr)
    {
        // The point is a local copy, now in this form's coordinates. The nested call passes false
        // for pointInForm, so the inner form translates it once more from there.
        if (!pointInForm && form->getFormContainer() != nullptr)
            form->getFormContainer()->translatePointContainerToForm(*form, point);
        // Disabled controls show their tooltips too.
        QV::KGL::Control* control = form->pointOverControl(point, false);
        if (control != nullptr && holdsInnerForm(*control))
        {
            auto* sub = dynamic_cast<QV::KGL::SubFormControl*>(control);
            QV::KGL::Form* inner = sub != nullptr ? sub->getEmbeddedForm() : nullptr;
            // The inner call has already told the sinks, so returning here avoids a second
            // notification.
            if (updateToolTip(inner, point, depth + 1, false, tip))
                return true;
        }
        // The control's own row comes first, then the row of the whole form.
        if (getTooltip(form, control, tip) || getTooltip(form, nullptr, tip))
        {
            const String title = tip.title;
            const String text = tip.text;
            m_sinks.notify([&](TooltipManagerSink* sink) { sink->onDisplayTooltip(title, text); });
            return true;
        }
    }
    // Only the outermost call resets. A miss in a nested form must not clear the display while the
    // outer forms still have their own rows to try.
    if (depth == 1)
        m_sinks.notify([](TooltipManagerSink* sink) { sink->onResetTooltip(); });
    return false;
}

bool TooltipManager::updateToolTip(QV::KGL::Form* form, QV::GP::Point point, ToolTip& tip)
{
    if (m_pFormManager == nullptr || form == nullptr)
        return false;
    return updateToolTip(form, point, 1, true, tip);
}

bool TooltipManager::updateToolTip(QV::GP::Point point, ToolTip& tip)
{
    QV::KGL::Form* form = m_pFormManager != nullptr ? m_pFormManager->getFormFromPoint(point) : nullptr;
    // With no form under the point the sinks are told nothing.
    if (form == nullptr)
        return false;
    return updateToolTip(form, point, 1, false, tip);
}

void TooltipManager::resetToolTip()
{
    m_sinks.notify([](TooltipManagerSink* sink) { sink->onResetTooltip(); });
}

void TooltipManager::addCallbackSink(TooltipManagerSink* sink)
{
    m_sinks.add(sink);
}

void TooltipManager::removeCallbackSink(TooltipManagerSink* sink)
{
    m_sinks.remove(sink);
}

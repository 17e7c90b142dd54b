#include "kgl/src/Controls/TabSubFormControl_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"

namespace QV::KGL
{

namespace
{
constexpr uint32_t kEventDragFinished = 1304;
}

TabSubFormControl::~TabSubFormControl()
{
    // The pages are the application's; only the form the control built is its own.
    setEmbeddedForm(nullptr);
    FormContainer::resetForms();
    delete m_pOwnForm;
}

Form* TabSubFormControl::onCreateEmbeddedForm()
{
    Form* form = PanelSubFormControl::onCreateEmbeddedForm();
    m_bMadeOwnForm = form == nullptr;
    return form;
}

void TabSubFormControl::onInit(Form* form)
{
    PanelSubFormControl::onInit(form);
    // Whatever the base built (a plain form or a registered class) is deleted with the control,
    // also after a page took its place.
    if (m_pOwnForm == nullptr && m_pActiveForm == nullptr)
        m_pOwnForm = getEmbeddedForm();
}

void TabSubFormControl::onDestroy()
{
    Form* shown = getEmbeddedForm();
    if (shown != nullptr && shown != m_pOwnForm)
        setEmbeddedForm(nullptr);
    PanelSubFormControl::onDestroy();
    setEmbeddedForm(nullptr);
    FormContainer::resetForms();
    delete m_pOwnForm;
    m_pOwnForm = nullptr;
    m_pActiveForm = nullptr;
}

uint32_t TabSubFormControl::addForm(Form* form, bool)
{
    return FormContainer::addForm(form, false);
}

void TabSubFormControl::removeForm(Form* form)
{
    if (form != nullptr && form == m_pActiveForm)
    {
        m_pActiveForm = nullptr;
        setEmbeddedForm(m_pOwnForm);
        invalidate(0);
    }
    FormContainer::removeForm(form);
}

void TabSubFormControl::activateForm(Form* form)
{
    m_pActiveForm = form;
    setEmbeddedForm(form);
    if (form != nullptr)
    {
        form->resize(QV::GP::Point(getRect().width(), getRect().height()));
        doLayout(form);
    }
    invalidate(0);
}

bool TabSubFormControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == kEventDragFinished)
        return notifyForms(id, data, false);
    return PanelSubFormControl::onEvent(id, data);
}

} // namespace QV::KGL

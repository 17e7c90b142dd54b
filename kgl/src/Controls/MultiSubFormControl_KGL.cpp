/*
 * Shows several application forms in a row or column inside one embedded form. Each added form
 * gets a panel of its own, which becomes a control of the embedded form and is also listed in
 * m_panels, whose order is the layout order. doLayout places the visible panels, and reset
 * detaches the application's forms before the panels are removed.
 */
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"

#include <algorithm>

namespace QV::KGL
{

MultiSubFormControl::~MultiSubFormControl()
{
    // The application's forms must outlive the panels, which the embedded form deletes.
    reset();
}

void MultiSubFormControl::onDestroy()
{
    // Comes before the base teardown because reset removes the panels through the embedded form.
    // The destructor's later call then finds an empty list.
    reset();
    PanelSubFormControl::onDestroy();
}

PanelSubFormControl* MultiSubFormControl::panelOf(const Form* form) const
{
    for (PanelSubFormControl* panel : m_panels)
        if (panel->getEmbeddedForm() == form)
            return panel;
    return nullptr;
}

uint32_t MultiSubFormControl::addForm(Form* form, bool visible)
{
    // The embedded form itself gets no panel; it and null are left to the base container.
    if (form == getEmbeddedForm() || form == nullptr)
        return FormContainer::addForm(form, visible);
    Form* own = getEmbeddedForm();
    if (own == nullptr)
        return 0;
    auto* panel = dynamic_cast<PanelSubFormControl*>(Control::createObject(PanelSubFormControl::getClassID()));
    if (panel == nullptr)
        panel = new PanelSubFormControl();
    // Ids count up from 1, and reset removes the panels from the embedded form by them.
    panel->setID(++m_uPanelCount);
    panel->showForm(form);
    panel->invalidate(0);
    form->setFormContainer(panel->castToFormContainer());
    own->addControl(panel);
    m_panels.push_back(panel);
    // The panel must be listed by now, since this call looks it up there and then runs the layout
    // that positions it.
    setFormVisible(form, visible);
    return 1;
}

bool MultiSubFormControl::moveForm(Form* form, int index)
{
    auto it = std::find_if(m_panels.begin(), m_panels.end(),
                           [form](PanelSubFormControl* p) { return p->getEmbeddedForm() == form; });
    if (form == nullptr || form == getEmbeddedForm() || it == m_panels.end())
        return false;
    PanelSubFormControl* panel = *it;
    m_panels.erase(it);
    // The index refers to the list without the moved panel: moving A in A, B, C to 1 gives B, A,
    // C, and to 2 appends it. The new order shows at the next doLayout.
    if (index < 0 || index >= static_cast<int>(m_panels.size()))
        m_panels.push_back(panel);
    else
        m_panels.insert(m_panels.begin() + index, panel);
    return true;
}

bool MultiSubFormControl::setFormVisible(Form* form, bool visible)
{
    if (form == nullptr)
    {
        for (PanelSubFormControl* panel : m_panels)
        {
            panel->setVisible(visible);
            panel->setEnable(visible);
        }
        return true;
    }
    PanelSubFormControl* panel = panelOf(form);
    if (panel == nullptr)
        return false;
    panel->setVisible(visible);
    panel->setEnable(visible);
    doLayout(nullptr);
    return true;
}

void MultiSubFormControl::reset()
{
    Form* own = getEmbeddedForm();
    for (PanelSubFormControl* panel : m_panels)
    {
        if (Form* shown = panel->getEmbeddedForm())
            shown->setFormContainer(nullptr);
        // The panel lets go of the application's form before removal, so that deleting the panel
        // does not involve that form.
        panel->showForm(nullptr);
        panel->invalidate(0);
        if (own != nullptr)
            own->removeControl(panel->getID());
    }
    m_panels.clear();
    m_uPanelCount = 0;
}

void MultiSubFormControl::doLayout(Form*)
{
    int32_t x = 0;
    int32_t y = 0;
    for (PanelSubFormControl* panel : m_panels)
    {
        Form* form = panel->getEmbeddedForm();
        // A hidden panel takes neither room nor a gap. In a row with a gap of 4, a form 100 wide
        // puts the next visible one at x 104.
        if (!panel->isVisible() || form == nullptr)
            continue;
        const QV::GP::Point size = form->getSize();
        panel->setPosition(QV::GP::Rect(x, y, x + size.x, y + size.y));
        if (m_bHorizontal)
            x += size.x + m_iGap;
        else
            y += size.y + m_iGap;
    }
    invalidate(0);
}

// Tells how many of the forms, taken in order, fit into the control. The gap is added after the
// check, so none is needed behind the last form: two forms of 100 with a gap of 4 fit into 204.
uint32_t MultiSubFormControl::testLayout(const std::vector<Form*>& forms) const
{
    const int32_t room = m_bHorizontal ? getRect().width() : getRect().height();
    int32_t sum = 0;
    for (size_t i = 0; i < forms.size(); ++i)
    {
        const QV::GP::Point size = forms[i]->getSize();
        sum += m_bHorizontal ? size.x : size.y;
        if (room < sum)
            return static_cast<uint32_t>(i);
        sum += m_iGap;
    }
    return static_cast<uint32_t>(forms.size());
}

void MultiSubFormControl::translatePointContainerToForm(const Form& form, QV::GP::Point& point)
{
    // The base translation comes first, then the panel's offset: with a panel at 104, 0 the point
    // 110, 5 becomes 6, 5. A form without a panel gets the base translation alone.
    PanelSubFormControl::translatePointContainerToForm(form, point);
    if (PanelSubFormControl* panel = panelOf(&form))
    {
        point.x -= panel->getRect().left();
        point.y -= panel->getRect().top();
    }
}

} // namespace QV::KGL

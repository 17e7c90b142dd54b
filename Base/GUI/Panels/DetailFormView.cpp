/*
 * Turns page button clicks into page changes of the details area and lights the button of the page
 * on view. A click does not light anything itself: it calls selectPage, which tells its sinks,
 * this panel among them, and onDetailPageSelect then sets the buttons. Changes from other sources
 * therefore take the same path.
 */
#include "Base/GUI/Panels/DetailFormView.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

namespace Base::GUI::Panels
{

DetailFormBase* DetailFormView::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormView>(app, area, kFormID);
}

DetailFormView::DetailFormView(IAppBase* app, DetailsForm* area) : DetailFormBase(app, area)
{
    if (m_detailsForm != nullptr)
        m_detailsForm->addCallbackSink(this);
}

DetailFormView::~DetailFormView()
{
    // The area calls its sinks by pointer, so the panel must leave the list before it goes.
    if (m_detailsForm != nullptr)
        m_detailsForm->removeCallbackSink(this);
}

void DetailFormView::reloadForm()
{
    DetailFormBase::reloadForm();
    for (uint32_t k = 0; k < uint32_t(DetailsForm::kPages); ++k)
        if (QV::KGL::Control* button = getControl(kFirstPageButton + k))
            button->addEventListener(this);
    // The page may have been selected before these buttons existed, so its state is fetched here
    // once.
    if (m_detailsForm != nullptr)
        onDetailPageSelect(m_detailsForm->getCurrentPage());
}

void DetailFormView::onDetailPageSelect(int page)
{
    for (int k = 0; k < DetailsForm::kPages; ++k)
        if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kFirstPageButton + uint32_t(k))))
            button->setIndex(page == k ? 1 : 0);
}

bool DetailFormView::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == QV::KGL::kControlEventValueChanged && controlID >= kFirstPageButton &&
        controlID < kFirstPageButton + uint32_t(DetailsForm::kPages))
    {
        // Button 32 selects page 2, counted from 0.
        if (m_detailsForm != nullptr)
            m_detailsForm->selectPage(int(controlID - kFirstPageButton));
        return true;
    }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

} // namespace Base::GUI::Panels

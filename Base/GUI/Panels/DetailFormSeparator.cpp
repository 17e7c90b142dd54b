/*
 * Makes the two gap panels from the same form resource. The plain one adds only its name, while
 * the growing one also registers with the details area as a sink for as long as it lives.
 */
#include "Base/GUI/Panels/DetailFormSeparator.h"

#include "Base/GUI/Panels/DetailsForm.h"

namespace Base::GUI::Panels
{

DetailFormBase* DetailFormSeparator::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormSeparator>(app, area, kFormID);
}

DetailFormBase* DetailFormResizeSeparator::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormResizeSeparator>(app, area, DetailFormSeparator::kFormID);
}

DetailFormResizeSeparator::DetailFormResizeSeparator(IAppBase* app, DetailsForm* area) : DetailFormBase(app, area)
{
    if (m_detailsForm != nullptr)
        m_detailsForm->addCallbackSink(this);
}

DetailFormResizeSeparator::~DetailFormResizeSeparator()
{
    // Mirrors the constructor, so the area does not keep a pointer to a deleted sink.
    if (m_detailsForm != nullptr)
        m_detailsForm->removeCallbackSink(this);
}

} // namespace Base::GUI::Panels

#include "Base/GUI/Browser/BrowserPageTrackEdit.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserTrackEdit.h"
#include "Base/GUI/Browser/FormPlaces.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"

#include <algorithm>

namespace Base::GUI::Browser
{

BrowserPageTrackEdit::BrowserPageTrackEdit(IAppBase* app, bool flag)
    : m_pEditorApp(app), m_bEditorFlag(flag), m_pTrackEdit(std::make_unique<BrowserTrackEdit>(this))
{
    m_pApp = app;
    // The page is the editor's one listener for the editor's whole life, form or no form.
    m_pTrackEdit->addCallbackSink(this);
}

BrowserPageTrackEdit::~BrowserPageTrackEdit()
{
    m_pTrackEdit->removeCallbackSink(this);
    // Looked up again: the host is gone when the page's form was taken down first.
    if (auto* host = dynamic_cast<QV::KGL::PanelSubFormControl*>(getControl(kEditorHost)))
    {
        host->showForm(m_pPreviousForm);
        host->invalidate(0);
    }
    m_pTrackEdit->deInit();
    m_pTrackEdit.reset();
}

void BrowserPageTrackEdit::onReloadForm()
{
    auto* host = placeControl(*this, kEditorHost, new QV::KGL::PanelSubFormControl());
    if (host == nullptr)
        return;
    if (host != m_pEditorHost)
        m_pPreviousForm = host->getEmbeddedForm() != m_pTrackEdit.get() ? host->getEmbeddedForm() : nullptr;
    m_pEditorHost = host;
    m_pTrackEdit->setFormContainer(host->castToFormContainer());
    m_pTrackEdit->setResourceManager(getResourceManager());
    // Built once: its controls keep their listeners and the fields what they show across
    // reloads of the page.
    if (m_pTrackEdit->getID() != BrowserTrackEdit::kFormID)
        m_pTrackEdit->create(BrowserTrackEdit::kFormID);
    m_pTrackEdit->setData(m_pEditorApp, m_pOwner, m_bEditorFlag);
    host->showForm(m_pTrackEdit.get());
    m_pTrackEdit->setVisible(true);
    resize(getSize());
    host->invalidate(0);
}

void BrowserPageTrackEdit::resize(QV::GP::Point size)
{
    BrowserComponentBase::resize(size);
    if (m_pEditorHost == nullptr || !m_pTrackEdit)
        return;
    // The editor's controls keep their places on a form never smaller than its least size; the
    // host's size is what shows of it, and the editor's bars scroll over the rest.
    const QV::GP::Rect host = m_pEditorHost->getRect();
    int width = 0;
    int height = 0;
    m_pTrackEdit->getTotalSize(width, height);
    m_pTrackEdit->resize(QV::GP::Point(std::max(width, host.width()), std::max(height, host.height())));
    m_pTrackEdit->setVisibleSize(QV::GP::Point(host.width(), host.height()));
}

void BrowserPageTrackEdit::setCurrContentList(const SmartPtr<ContentList>& list, bool selectedOnly,
                                              bool locationEditable)
{
    m_pTrackEdit->setCurrContentList(list, selectedOnly, locationEditable);
}

void BrowserPageTrackEdit::onOk()
{
    if (m_pOwner != nullptr)
        m_pOwner->leaveTrackEditMode();
}

void BrowserPageTrackEdit::onCancel()
{
    if (m_pOwner != nullptr)
        m_pOwner->leaveTrackEditMode();
}

} // namespace Base::GUI::Browser

// The track editor page: the browser page shown instead of the list page while tracks are edited.
// It embeds the editor (form 10) in its sub-form control 3, hands it the tracks and takes the
// browser back to the list page when the editor reports OK or Cancel. User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "Base/GUI/Browser/BrowserTrackEditSink.h"
#include "collection/ContentList.h"

#include <memory>

namespace QV::KGL
{
class SubFormControl;
}

namespace Base::GUI::Browser
{

class BrowserTrackEdit;

class BrowserPageTrackEdit : public BrowserComponentBase, public BrowserTrackEditSink
{
public:
    static constexpr uint32_t kFormID = 3;
    static constexpr uint32_t kEditorHost = 3;

    BrowserPageTrackEdit(IAppBase* app, bool flag);
    ~BrowserPageTrackEdit() override;

    void onReloadForm() override;
    void resize(QV::GP::Point size) override;
    void setCurrContentList(const SmartPtr<ContentList>& list, bool selectedOnly, bool locationEditable);
    void onOk() override;
    void onCancel() override;

    BrowserTrackEdit* getTrackEdit() const { return m_pTrackEdit.get(); }

private:
    IAppBase* m_pEditorApp;
    bool m_bEditorFlag;
    QV::KGL::SubFormControl* m_pEditorHost = nullptr;
    std::unique_ptr<BrowserTrackEdit> m_pTrackEdit;
    QV::KGL::Form* m_pPreviousForm = nullptr;
};

} // namespace Base::GUI::Browser

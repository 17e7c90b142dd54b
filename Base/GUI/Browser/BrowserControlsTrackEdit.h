// The track editor's button bar (form 22), shown beside the tree while tracks are edited: write
// tags, read tags, show the copies again, apply, OK and cancel, each calling the attached editor.
// User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "kgl/src/Controls/Control_KGL.h"

namespace Base::GUI::Browser
{

class BrowserTrackEdit;

class BrowserControlsTrackEdit : public BrowserComponentBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 22;
    enum : uint32_t
    {
        kWriteTag = 57,
        kReadTag = 58,
        kShowCopies = 59,
        kApply = 60,
        kOk = 64,
        kCancel = 65,
    };

    explicit BrowserControlsTrackEdit(IAppBase* app);

    void setAttachedTrackEditControl(BrowserTrackEdit* editor) { m_pAttachedTrackEdit = editor; }
    BrowserTrackEdit* getAttachedTrackEditControl() const { return m_pAttachedTrackEdit; }
    void onReloadForm() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    BrowserTrackEdit* m_pAttachedTrackEdit = nullptr;
};

} // namespace Base::GUI::Browser

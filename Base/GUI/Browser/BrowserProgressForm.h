// The browser's progress strip: what the application does in the background, as a line of text
// ("Ready..." while idle) over a bar that fills to a range. It is the application's progress
// indicator: the job scheduler, the list manager and other long work write their label, range and
// progress from their own threads; the strip only keeps them, and shows them in the browser's
// update on the user-interface thread. A right click on the strip offers "Remove analyze-jobs...".
#pragma once

#include "app/api/ProgressIndicator.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <mutex>

class IAppBase;

namespace Base::GUI::Controls
{
class LevelMeterClipControl;
}

namespace Base::GUI::Browser
{

class BrowserFormBase;

class BrowserProgressForm : public QV::KGL::Form, public QV::KGL::ControlListener, public ProgressIndicator
{
public:
    static constexpr const char* kClassID = "Disqora.Browser.Progress";
    static constexpr uint32_t kFormID = 18;
    // Controls of the strip's form.
    static constexpr uint32_t kMeter = 3;
    static constexpr uint32_t kClickArea = 5;
    static constexpr uint32_t kText = 6;
    static constexpr int kRemoveAnalyzeJobs = 5555;

    BrowserProgressForm();
    ~BrowserProgressForm() override;

    static QV::KGL::Form* createObject() { return new BrowserProgressForm(); }

    void setData(IAppBase* app, BrowserFormBase* owner);
    void reloadForm();
    void update(bool force);

    // Any thread.
    void setProgressLabel(const String& label) override;
    void setProgressRange(int range) override;
    void setProgress(int progress) override;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    const QV::KGL::PopupMenu& getMenu() const { return m_menu; }

private:
    IAppBase* m_pApp = nullptr;
    BrowserFormBase* m_pOwner = nullptr;
    QV::KGL::Control* m_pTextControl = nullptr;
    Controls::LevelMeterClipControl* m_pMeterControl = nullptr;
    QV::KGL::PopupMenu m_menu;
    std::mutex m_csProgress;
    String m_sLabel;
    int m_nRange = 0;
    int m_nProgress = 0;
};

} // namespace Base::GUI::Browser

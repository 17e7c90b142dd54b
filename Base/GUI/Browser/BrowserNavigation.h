// The browser's back and forward buttons in the left column. A press sets the mappable command
// "Browser Navigation Back" or "Browser Navigation Forward", which the panel acts on in its pass
// over the commands like a controller's; each update greys a button out while there is nowhere
// to go that way. User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "kgl/src/Controls/Control_KGL.h"

namespace Base::GUI::Browser
{

class BrowserNavigation : public BrowserComponentBase, private QV::KGL::ControlListener
{
public:
    static constexpr const char* kClassID = "Disqora.BrowserNavigation";
    static constexpr uint32_t kFormID = 23;
    // Controls of the form.
    static constexpr uint32_t kBackButton = 10;
    static constexpr uint32_t kForwardButton = 12;

    BrowserNavigation() = default;
    ~BrowserNavigation() override;

    static QV::KGL::Form* createObject() { return new BrowserNavigation(); }

    void onReloadForm() override;
    // Enables each button when the owner can go that way; a forced update sets both again.
    void onUpdate(bool force) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    bool canNavigateBackShown() const { return m_bCanNavigateBack; }
    bool canNavigateForwardShown() const { return m_bCanNavigateForward; }

private:
    void listenTo(uint32_t controlID, bool on);
    void showState(uint32_t controlID, bool can, bool& shown, bool force);

    bool m_bCanNavigateBack = false;
    bool m_bCanNavigateForward = false;
};

} // namespace Base::GUI::Browser

// The platform side of a dialog: builds its native window from the creation data, shows it and,
// for a modal dialog, runs the modal loop until the dialog ends, its close box is agreed to,
// or Escape is agreed to. Main thread only.
#pragma once

#include "uia/src/WindowBase.h"
#include "uia/src/WindowImplNativeStandAlone.h"

namespace QV::UIA
{
class Dialog;
}

namespace QV::UIA::DETAIL
{

class DialogImplNative : public WindowImplNativeStandAlone
{
public:
    explicit DialogImplNative(Dialog& dialog);

    // Creates, shows and, unless modeless, runs the dialog. False only for a dialog that asks to
    // be built from a dialog template: there are none on this platform.
    bool doDialog(uint32_t mode, const WindowBase::CreateData& data);
    bool isModeless() const;
    // Ends the modal loop (a modal dialog) and destroys the platform window.
    void endDialog();
    // A modeless dialog goes; a modal one ends only through endDialog, the close box or Escape.
    void destroy() override;
    // Also ends a modal loop: the dialog object is gone.
    void windowObjectGone() override;
    bool handleWindowEvent(const plat::InputEvent& event) override;
    bool handleKeyboardEvent(const plat::InputEvent& event) override;
    // A dialog that goes while it holds the keyboard focus hands it to the window it stood over.
    void platformWindowDisposed() override;
    void traceWindowOSMessages(bool) {}

    // The native window flags the dialog's style bits ask for.
    static uint32_t nativeFlags(uint32_t style);

private:
    // Asks 1000012; true when the dialog may be cancelled. `unanswered` is what counts when
    // no handler answers.
    bool askCancel(bool unanswered);
    void quitModalLoop() { m_bModalEnded = true; }

    uint32_t m_uMode = 0;
    bool m_bModalEnded = false;
    // The native id of the window the dialog stands over, 0 for none.
    uint32_t m_uParentId = 0;
};

} // namespace QV::UIA::DETAIL

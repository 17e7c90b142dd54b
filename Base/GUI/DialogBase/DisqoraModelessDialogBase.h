// The floating window every modeless dialog of the application derives from: created once
// (hidden), then shown and hidden; OK applies and hides, Cancel and the close box hide. It steps
// aside while a modal dialog runs and comes back after it when it was showing. Main thread only.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseSink.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "uia/src/Window.h"

namespace app
{

class DisqoraModelessDialogBase : public QV::KGL::Window<QV::UIA::PopupWindow>,
                                  public mapping::keyboard::FormKeyboardCallback,
                                  protected DisqoraDialogBaseStatic,
                                  private DisqoraDialogBaseSink
{
public:
    DisqoraModelessDialogBase();
    ~DisqoraModelessDialogBase() override;

    // Creates the window hidden, at the main window's position with the forms' size.
    virtual bool create(const DisqoraDialogBaseStatic::CreateData& data);
    virtual bool destroy();
    // temporary: the base itself hides or re-shows the dialog around a modal dialog; overrides
    // skip their own work on such changes.
    virtual bool show(bool visible, bool temporary);
    // The subclass's work on OK.
    virtual void apply();
    // OK applies (refused in Terminal Mode on a storing dialog) and hides; Cancel hides.
    virtual bool onOk();
    virtual bool onCancel();

    void onEnter() override;
    void onEscape() override;
    void onTab(bool shift) override {}
    void onChar(unsigned int character) override {}

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    // Hides the dialog and activates the main window.
    void endDialog();
    bool isCreated() const { return m_bCreated; }
    bool isShown() const { return m_bVisible; }

protected:
    void onModalDialogOpen(DisqoraDialogBase* dialog) override;
    void onModalDialogClose(DisqoraDialogBase* dialog) override;
    void onActivate(bool active);
    // Places the window's client centred on the main window's.
    void centreOnMainWindow();

    bool m_bOkOnEnter = false;
    bool m_bCancelOnEscape = false;
    bool m_bCreated = false;
    bool m_bVisible = false;
    bool m_bVisibleBeforeModal = false;
    // Placed by its first opening.
    bool m_bPlaced = false;
    FormKeyboard m_keyboardForm;
};

} // namespace app

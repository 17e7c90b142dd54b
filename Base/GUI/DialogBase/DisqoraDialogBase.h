// The modal dialog every modal dialog of the application derives from. A subclass builds its
// content forms in its constructor, then runs doDialog and reads getResult. Modal dialogs nest:
// each is parented to the innermost open one (or the main window), keyboard mappings rest while
// one runs, and the registered sinks learn when one opens and closes. Main thread only.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBaseSink.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "mapping/keyboard/FormKeyboard.h"

#include <mutex>
#include <set>
#include <vector>

namespace app
{

// The empty form through which a dialog hears Enter, Escape, Tab and typed characters.
using FormKeyboard = mapping::keyboard::FormKeyboardOn<QV::KGL::Form>;

class DisqoraDialogBase : public QV::KGL::Dialog,
                          public mapping::keyboard::FormKeyboardCallback,
                          protected DisqoraDialogBaseStatic
{
public:
    DisqoraDialogBase();
    ~DisqoraDialogBase() override;

    // Runs the dialog until it ends. False when the framework refused to start it; the user's
    // answer is getResult afterwards.
    bool doDialog(const DisqoraDialogBaseStatic::CreateData& data);
    // 1 after OK, 0 after Cancel or an OK refused in Terminal Mode, -1 before the dialog ended.
    int getResult() const { return m_iResult; }

    // End the run with a result; subclasses check or read their controls, then call these.
    // OK on a dialog that stores (m_bCancelOnEscape) is refused in Terminal Mode.
    virtual bool onOk();
    virtual bool onCancel();

    void onEnter() override;
    void onEscape() override;
    void onTab(bool shift) override {}
    void onChar(unsigned int character) override {}

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    // The innermost open modal dialog, or none.
    static DisqoraDialogBase* getTopMostDialog();

    // Any thread, under the sinks' lock; a sink registered or removed while the sinks are being
    // told takes part from the next notification on.
    static void addSink(DisqoraDialogBaseSink* sink);
    static void removeSink(DisqoraDialogBaseSink* sink);

protected:
    bool m_bOkOnEnter = false;
    // Escape cancels; also marks a dialog whose OK stores data.
    bool m_bCancelOnEscape = false;
    int m_iResult = -1;
    FormKeyboard m_keyboardForm;

private:
    template <class F> static void notifySinks(F&& call);
    // Places the dialog over the middle of the window it opens from.
    void centreOn(QV::UIA::WindowBase::CreateData& create, const QV::UIA::WindowBase* parent);

    static std::vector<DisqoraDialogBase*> s_vecModalStack;
    static std::set<DisqoraDialogBaseSink*> m_setDisqoraDialogBaseSink;
    static std::set<DisqoraDialogBaseSink*> m_setAddDisqoraDialogBaseSink;
    static std::set<DisqoraDialogBaseSink*> m_setRemoveDisqoraDialogBaseSink;
    static bool m_bCallingDisqoraDialogBaseSink;
    static std::mutex m_csDisqoraDialogBaseSink;
};

// Shrinks the keyboard form to nothing, makes the dialog its callback and adds it to the
// dialog's forms; shared by both dialog bases.
void attachKeyboardForm(FormKeyboard& form, mapping::keyboard::FormKeyboardCallback* callback,
                        QV::KGL::FormManager& manager);

} // namespace app

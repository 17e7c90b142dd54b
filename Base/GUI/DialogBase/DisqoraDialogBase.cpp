/*
 * Base for the application's modal dialogs: it runs them, keeps the open ones on a shared stack
 * and tells registered sinks when one opens or closes. doDialog blocks until the dialog ends; onOk
 * and onCancel store the outcome in m_iResult and end it, and the window-closed event takes it off
 * the stack. The sink sets are guarded by a mutex, while the stack has no lock.
 */
#include "Base/GUI/DialogBase/DisqoraDialogBase.h"

#include "app/api/IAppBase.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace app
{

// Ordered by opening, with the topmost dialog at the back. The pointers do not own the dialogs.
std::vector<DisqoraDialogBase*> DisqoraDialogBase::s_vecModalStack;
std::set<DisqoraDialogBaseSink*> DisqoraDialogBase::m_setDisqoraDialogBaseSink;
// Sinks added or removed while a notification runs wait in this set and the next, so that the set
// being walked is not changed under the loop.
std::set<DisqoraDialogBaseSink*> DisqoraDialogBase::m_setAddDisqoraDialogBaseSink;
std::set<DisqoraDialogBaseSink*> DisqoraDialogBase::m_setRemoveDisqoraDialogBaseSink;
bool DisqoraDialogBase::m_bCallingDisqoraDialogBaseSink = false;
std::mutex DisqoraDialogBase::m_csDisqoraDialogBaseSink;

void attachKeyboardForm(FormKeyboard& form, mapping::keyboard::FormKeyboardCallback* callback,
                        QV::KGL::FormManager& manager)
{
    form.setCallback(callback);
    // The form is brought to zero size, one axis at a time, before it joins the manager, so that
    // it takes no room among the dialog's visible forms.
    if (form.getSize().y != 0)
        form.resize(QV::GP::Point(form.getSize().x, 0));
    if (form.getSize().x != 0)
        form.resize(QV::GP::Point(0, form.getSize().y));
    manager.addForm(&form, true);
}

DisqoraDialogBase::DisqoraDialogBase() : QV::KGL::Dialog(mainContainer(), nullptr, false)
{
    setResourceManager(s_pResourceManager);
    // Escape ends the dialog only through onEscape: the framework's own cancel stays off.
    setClosePermissions(eMayClose);
}

DisqoraDialogBase::~DisqoraDialogBase()
{
    // A dialog destroyed without its window-closed event leaves no dangling entry.
    s_vecModalStack.erase(std::remove(s_vecModalStack.begin(), s_vecModalStack.end(), this), s_vecModalStack.end());
}

template <class F> void DisqoraDialogBase::notifySinks(F&& call)
{
    std::unique_lock lock(m_csDisqoraDialogBaseSink);
    m_bCallingDisqoraDialogBaseSink = true;
    for (DisqoraDialogBaseSink* sink : m_setDisqoraDialogBaseSink)
    {
        if (m_setRemoveDisqoraDialogBaseSink.count(sink) != 0)
            continue;
        // The lock is released for the call because a sink may add or remove sinks from inside it,
        // and std::mutex must not be locked twice by one thread.
        lock.unlock();
        call(sink);
        lock.lock();
    }
    m_bCallingDisqoraDialogBaseSink = false;
    // Waiting sinks join only now, so they first hear of the next notification.
    m_setDisqoraDialogBaseSink.insert(m_setAddDisqoraDialogBaseSink.begin(), m_setAddDisqoraDialogBaseSink.end());
    m_setAddDisqoraDialogBaseSink.clear();
    for (DisqoraDialogBaseSink* sink : m_setRemoveDisqoraDialogBaseSink)
        m_setDisqoraDialogBaseSink.erase(sink);
    m_setRemoveDisqoraDialogBaseSink.clear();
}

void DisqoraDialogBase::addSink(DisqoraDialogBaseSink* sink)
{
    std::lock_guard lock(m_csDisqoraDialogBaseSink);
    // A sink whose removal is still waiting is in the main set, so cancelling the removal is all
    // it takes to keep it.
    if (m_setRemoveDisqoraDialogBaseSink.erase(sink) != 0)
        return;
    if (m_bCallingDisqoraDialogBaseSink)
        m_setAddDisqoraDialogBaseSink.insert(sink);
    else
        m_setDisqoraDialogBaseSink.insert(sink);
}

void DisqoraDialogBase::removeSink(DisqoraDialogBaseSink* sink)
{
    std::lock_guard lock(m_csDisqoraDialogBaseSink);
    if (m_setAddDisqoraDialogBaseSink.erase(sink) != 0)
        return;
    if (m_setDisqoraDialogBaseSink.count(sink) == 0)
        return;
    // During a notification the sink is only marked; the loop then skips it if its turn has not
    // come yet.
    if (m_bCallingDisqoraDialogBaseSink)
        m_setRemoveDisqoraDialogBaseSink.insert(sink);
    else
        m_setDisqoraDialogBaseSink.erase(sink);
}

// The return value says whether the dialog ran, not how it was answered: that is in m_iResult.
bool DisqoraDialogBase::doDialog(const DisqoraDialogBaseStatic::CreateData& data)
{
    if (s_pIApp)
        s_pIApp->enableKeyboardController(false);
    attachKeyboardForm(m_keyboardForm, this, *getFormManager());

    // Chosen before this dialog is pushed, or it would become its own parent. A dialog opened from
    // another one gets that one's window, the first gets the main window.
    QV::UIA::WindowBase* parent = !s_vecModalStack.empty() ? s_vecModalStack.back()->getWindowBase() : mainWindow();
    QV::UIA::WindowBase::CreateData create;
    using CD = QV::UIA::WindowBase::CreateData;
    create.setFlags(CD::eDefault | (parent ? uint32_t(CD::eParentGiven) : 0u));
    create.setStyle(data.windowFlags);
    if (parent)
        create.setParent(parent);
    if (!data.title.isEmpty())
        create.setTitle(static_cast<const char*>(data.title));
    centreOn(create, parent);

    // Pushed before the sinks are told, so getTopMostDialog already returns this dialog inside
    // onModalDialogOpen.
    s_vecModalStack.push_back(this);
    notifySinks([this](DisqoraDialogBaseSink* sink) { sink->onModalDialogOpen(this); });
    const bool ran = QV::KGL::Dialog::doDialog(create, 0);
    // A dialog that did not run cannot count on a window-closed event to take it off the stack.
    if (!ran)
        s_vecModalStack.erase(std::remove(s_vecModalStack.begin(), s_vecModalStack.end(), this),
                              s_vecModalStack.end());
    // Sent after a failed start too, so each open notice is followed by a close notice.
    notifySinks([this](DisqoraDialogBaseSink* sink) { sink->onModalDialogClose(this); });

    getFormManager()->releaseMouseCapture();
    if (s_pIApp)
        s_pIApp->enableKeyboardController(true);
    return ran;
}

void DisqoraDialogBase::centreOn(QV::UIA::WindowBase::CreateData& create, const QV::UIA::WindowBase* parent)
{
    // Over the window that asks, where the user looks, and sized to its forms as the toolkit
    // sizes it; a dialog with no forms yet keeps the framework's place.
    if (parent == nullptr || parent->isNull())
        return;
    const QV::GP::Point size = getFormManager()->getSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    const QV::GP::Point at = parent->getPosition(true);
    const QV::GP::Point area = parent->getSize(true);
    // A dialog of 300 by 200 over a parent at (100, 50) of 800 by 600 gets its corner at (350,
    // 250). One larger than its parent sticks out equally on both sides.
    const QV::GP::Point corner(at.x + (area.x - size.x) / 2, at.y + (area.y - size.y) / 2);
    using CD = QV::UIA::WindowBase::CreateData;
    create.setRect(QV::GP::Rect(corner.x, corner.y, corner.x + size.x, corner.y + size.y));
    // Added to the flags already set, so that the parent flag from doDialog is kept.
    create.setFlags(create.getFlags() | CD::ePositionGiven | CD::eContentPosition);
}

bool DisqoraDialogBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Pops only if this dialog is on top, so a late event cannot remove another dialog's entry.
    // The event goes on to the framework either way.
    if (id == QV::UIA::kEventWindowClosed && !s_vecModalStack.empty() && s_vecModalStack.back() == this)
        s_vecModalStack.pop_back();
    return QV::KGL::Dialog::onEvent(id, data);
}

bool DisqoraDialogBase::onOk()
{
    // In terminal mode a dialog that can be cancelled with Escape ends as if cancelled, with
    // result 0 and the refusal shown. One without that flag still returns 1.
    if (s_pIApp && s_pIApp->getTerminalMode() && m_bCancelOnEscape)
    {
        m_iResult = 0;
        refuseStoreInTerminalMode();
    }
    else
        m_iResult = 1;
    endDialog();
    return true;
}

bool DisqoraDialogBase::onCancel()
{
    m_iResult = 0;
    endDialog();
    return true;
}

void DisqoraDialogBase::onEnter()
{
    if (m_bOkOnEnter)
        onOk();
}

// Without the flag Escape has no effect here; the same flag also decides in onOk whether terminal
// mode refuses the result.
void DisqoraDialogBase::onEscape()
{
    if (m_bCancelOnEscape)
        onCancel();
}

DisqoraDialogBase* DisqoraDialogBase::getTopMostDialog()
{
    return s_vecModalStack.empty() ? nullptr : s_vecModalStack.back();
}

} // namespace app

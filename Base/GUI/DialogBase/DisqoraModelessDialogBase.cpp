/*
 * Runs a window that outlives its openings: create makes it hidden, show and endDialog toggle it,
 * and m_bCreated and m_bVisible record its state so that repeated calls do nothing. Enter and
 * Escape, where enabled, act as OK and Cancel, and both end in endDialog, OK by way of apply or
 * the Terminal Mode refusal. As a sink of the modal dialogs it hides temporarily when one opens
 * and can return when one closes. Window events keep the flags in step and switch the
 * application's keyboard controller.
 */
#include "Base/GUI/DialogBase/DisqoraModelessDialogBase.h"

#include "app/api/IAppBase.h"
#include "foundation/Log.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/WindowEventData.h"

namespace app
{

// The base class takes the main window's container, so DisqoraDialogBaseStatic::init has to run
// first for there to be one.
DisqoraModelessDialogBase::DisqoraModelessDialogBase()
    : QV::KGL::Window<QV::UIA::PopupWindow>(mainContainer(), nullptr, false)
{
    setResourceManager(s_pResourceManager);
    DisqoraDialogBase::addSink(this);
}

DisqoraModelessDialogBase::~DisqoraModelessDialogBase()
{
    // The sinks are raw pointers, so this one has to leave the set before the object is gone.
    DisqoraDialogBase::removeSink(this);
}

bool DisqoraModelessDialogBase::create(const DisqoraDialogBaseStatic::CreateData& data)
{
    attachKeyboardForm(m_keyboardForm, this, *getFormManager());
    using CD = QV::UIA::WindowBase::CreateData;
    CD create;
    QV::UIA::WindowBase* parent = mainWindow();
    create.setFlags(CD::eSizeGiven | CD::ePositionGiven | CD::eContentSize | CD::eContentPosition | CD::eDefault |
                    (parent ? uint32_t(CD::eParentGiven) : 0u));
    create.setStyle(data.windowFlags);
    if (!data.title.isEmpty())
        create.setTitle(static_cast<const char*>(data.title));
    if (parent)
        create.setParent(parent);
    const QV::GP::Point origin = parent ? parent->getPosition(true) : QV::GP::Point(0, 0);
    // The forms' total size becomes the content size, so subclasses add their forms before create.
    // With the main window at (100, 50) and forms of 400 by 300 the rectangle is (100, 50, 500,
    // 350).
    const QV::GP::Point size = getFormManager()->getSize();
    create.setRect(QV::GP::Rect(origin.x, origin.y, origin.x + size.x, origin.y + size.y));
    if (!QV::KGL::Window<QV::UIA::PopupWindow>::create(create))
        return false;
    // Hidden through the window class directly: show would return at once, as m_bCreated is still
    // false.
    QV::UIA::WindowBase::show(false);
    m_bCreated = true;
    m_bVisible = false;
    return true;
}

bool DisqoraModelessDialogBase::destroy()
{
    if (m_bCreated)
    {
        QV::UIA::WindowBase::destroy();
        m_bCreated = false;
        m_bVisible = false;
    }
    return true;
}

bool DisqoraModelessDialogBase::show(bool visible, bool temporary)
{
    if (!m_bCreated || visible == m_bVisible)
        return true;
    m_bVisible = visible;
    // The first opening comes up centred on the main window, as the modal dialogs do; later ones
    // where the user left it.
    if (visible && !temporary && !m_bPlaced)
    {
        m_bPlaced = true;
        centreOnMainWindow();
    }
    QV::UIA::WindowBase::show(visible);
    if (visible)
        QV::UIA::WindowBase::activate();
    return true;
}

// Half the difference of the sizes is added to the main window's position: at (100, 100) with 1000
// by 800, a 400 by 300 dialog goes to (400, 350).
void DisqoraModelessDialogBase::centreOnMainWindow()
{
    QV::UIA::WindowBase* main = mainWindow();
    if (main == nullptr || main->isNull())
        return;
    const QV::GP::Point at = main->getPosition(true);
    const QV::GP::Point area = main->getSize(true);
    const QV::GP::Point size = getSize(true);
    // The window layer keeps the whole frame on the screen.
    setPosition(QV::GP::Point(at.x + (area.x - size.x) / 2, at.y + (area.y - size.y) / 2), true);
}

void DisqoraModelessDialogBase::apply()
{
    Log::log(Log::eTrace, String("Applying modeless dialog data."));
}

void DisqoraModelessDialogBase::endDialog()
{
    show(false, false);
    if (QV::UIA::WindowBase* main = mainWindow())
        main->activate();
}

bool DisqoraModelessDialogBase::onOk()
{
    // A refused OK skips apply but still hides the dialog below.
    if (s_pIApp && s_pIApp->getTerminalMode() && m_bCancelOnEscape)
        refuseStoreInTerminalMode();
    else
        apply();
    endDialog();
    return true;
}

bool DisqoraModelessDialogBase::onCancel()
{
    endDialog();
    return true;
}

void DisqoraModelessDialogBase::onEnter()
{
    if (m_bOkOnEnter)
        onOk();
}

void DisqoraModelessDialogBase::onEscape()
{
    if (m_bCancelOnEscape)
        onCancel();
}

void DisqoraModelessDialogBase::onModalDialogOpen(DisqoraDialogBase*)
{
    // Saved before the hide, because show clears m_bVisible.
    m_bVisibleBeforeModal = m_bVisible;
    if (m_bVisible)
        show(false, true);
}

void DisqoraModelessDialogBase::onModalDialogClose(DisqoraDialogBase*)
{
    if (m_bVisibleBeforeModal)
    {
        show(true, true);
        m_bVisibleBeforeModal = false;
    }
}

void DisqoraModelessDialogBase::onActivate(bool active)
{
    if (!active)
        getFormManager()->releaseMouseCapture();
    if (s_pIApp)
        s_pIApp->enableKeyboardController(!active);
}

bool DisqoraModelessDialogBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    switch (id)
    {
    case QV::UIA::kEventWindowActivated:
        onActivate(true);
        break;
    case QV::UIA::kEventWindowDeactivated:
        onActivate(false);
        break;
    case QV::UIA::kEventWindowClosed:
        // With the window gone, the cleared flags turn later show and destroy calls into no-ops.
        m_bCreated = false;
        m_bVisible = false;
        break;
    case QV::UIA::kEventWindowCloseRequest:
        // The close box only hides: the window stays for the next show.
        if (data)
            *reinterpret_cast<bool*>(data) = false;
        endDialog();
        return false;
    default:
        break;
    }
    return QV::KGL::Window<QV::UIA::PopupWindow>::onEvent(id, data);
}

} // namespace app

/*
 * Connects the header and footer buttons to the application. reloadForm() hands over the
 * application pointer and registers the form as listener on those buttons the form contains, and
 * onControlEvent() turns their press events into calls on the application or the host. Both
 * pointers may be null, in which case the press does nothing.
 */
#include "Base/GUI/MainWindow/HeaderForm.h"

#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "app/api/IAppBase.h"

namespace Base::GUI::MainWindow
{

namespace
{

constexpr uint32_t kEventPressed = 100001;
constexpr uint32_t kAbout = 5;
constexpr uint32_t kAbout2 = 6;
constexpr uint32_t kFullScreen = 10;
constexpr uint32_t kPreferences = 14;
constexpr uint32_t kHidden = 20;

} // namespace

void HeaderForm::reloadForm()
{
    setIAppBase(m_pApp);
    for (uint32_t id : {kAbout, kPreferences, kAbout2, kFullScreen})
        if (QV::KGL::Control* control = getControl(id))
            control->addEventListener(this);
    if (getControl(kHidden) != nullptr)
        setControlVisible(kHidden, false);
}

bool HeaderForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != kEventPressed)
        return false;
    switch (controlID)
    {
    case kAbout:
    case kAbout2:
        if (m_pApp != nullptr)
            m_pApp->doAboutDlg();
        break;
    case kFullScreen:
        // Terminal mode blocks full screen; without an application object there is no mode to ask,
        // so the host is called.
        if (m_pHost != nullptr && (m_pApp == nullptr || !m_pApp->getTerminalMode()))
            m_pHost->OnFullScreen();
        break;
    case kPreferences:
        if (m_pHost != nullptr)
            m_pHost->doSetup();
        break;
    default:
        break;
    }
    // A handled press also returns false, just like an unknown control.
    return false;
}

void FooterForm::reloadForm()
{
    setIAppBase(m_pApp);
    if (QV::KGL::Control* control = getControl(kAbout2))
        control->addEventListener(this);
}

bool FooterForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (controlID == kAbout2 && eventID == kEventPressed && m_pApp != nullptr)
        m_pApp->doAboutDlg();
    return false;
}

} // namespace Base::GUI::MainWindow

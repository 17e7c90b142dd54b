/*
 * Connects the platform's event loop to the application. While installed, handleEvent turns posted
 * commands, quit requests and focus changes into application events, and both it and the master
 * timer finish in quitCheck, which stops the loop once the application's quit flag is set.
 * Separately, document paths handed in early wait in static storage until a timer finds a running
 * application to offer them to.
 */
#include "uia/src/ImplApplication.h"

#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "platform/events/EventLoop.h"
#include "uia/src/Application.h"
#include "uia/src/AsyncEventTargetImpl.h"

#include <filesystem>

namespace QV::UIA::DETAIL
{

bool ImplApplication::s_bInitialized = false;
std::vector<std::string> ImplApplication::s_openDocuments;
int ImplApplication::s_iOpenDocumentsTimer = 0;

namespace
{
// Tells the application's posted commands from every other posted event.
const char s_commandMarker = 0;
} // namespace

ImplApplication::~ImplApplication()
{
    deinstallMasterTimer();
}

void ImplApplication::init()
{
    // Cleared for a second run: quitCheck does nothing while this is still set from the previous
    // one.
    m_bQuitting = false;
    // The handler captures this, so deInit has to take it out before the object goes; the
    // destructor removes only the timer.
    AsyncEventTargetImpl::setNextHandler([this](const plat::InputEvent& event) { handleEvent(event); });
    s_bInitialized = true;
}

void ImplApplication::deInit()
{
    // Documents that arrive while no loop runs wait for the next one.
    s_bInitialized = false;
    AsyncEventTargetImpl::setNextHandler(nullptr);
}

void ImplApplication::installMasterTimer()
{
    if (m_iMasterTimer != 0)
        return;
    m_iMasterTimer = plat::EventLoop::addTimer(0, m_app.getMasterTimerTimeout(),
                                               [this](int id)
                                               {
                                                   // A tick carrying the id of a timer that has been
                                                   // removed or replaced is ignored.
                                                   if (id != m_iMasterTimer)
                                                       return;
                                                   m_app.processTimer();
                                                   quitCheck();
                                               });
}

void ImplApplication::deinstallMasterTimer()
{
    if (m_iMasterTimer == 0)
        return;
    plat::EventLoop::removeTimer(m_iMasterTimer);
    m_iMasterTimer = 0;
}

bool ImplApplication::postCommand(uint32_t commandId)
{
    // The marker's address is the tag: handleEvent compares the pointer and does not read the
    // value.
    return plat::EventLoop::post(0, commandId, &s_commandMarker);
}

// Only passes the wish on as a Quit command. The loop ends when the application answers by setting
// its quit flag.
void ImplApplication::onQuitRequest()
{
    if (m_app.isQuitSet())
        return;
    CommandExecuteEventData quit(kCommandQuit);
    m_app.sendEvent(kEventCommandExecute, &quit);
}

void ImplApplication::handleEvent(const plat::InputEvent& event)
{
    uint32_t code, value;
    const void* marker;
    if (plat::EventLoop::readPosted(event, code, value, marker))
    {
        if (marker == &s_commandMarker)
        {
            // A second quit while the flag is set is answered without asking again.
            if (!(value == kCommandQuit && m_app.isQuitSet()))
            {
                CommandExecuteEventData command(value);
                m_app.sendEvent(kEventCommandExecute, &command);
            }
        }
    }
    else if (event.kind == plat::InputEvent::Kind::Quit)
        onQuitRequest();
    else if (event.kind == plat::InputEvent::Kind::Window && event.change == plat::InputEvent::Change::FocusGained)
        m_app.sendEvent(kEventAppActivated, nullptr);
    else if (event.kind == plat::InputEvent::Kind::Window && event.change == plat::InputEvent::Change::FocusLost)
        m_app.sendEvent(kEventAppDeactivated, nullptr);
    quitCheck();
}

void ImplApplication::quitCheck()
{
    if (!m_app.isQuitSet() || m_bQuitting)
        return;
    // Set before the menus are destroyed and the loop is stopped, so later events and ticks repeat
    // neither.
    m_bQuitting = true;
    // Menus hung into the bar go with it.
    if (HMenuBar* bar = m_app.getMenu(); !bar->isNull())
        bar->destroy(true);
    plat::EventLoop::quit();
}

void ImplApplication::keepOpenDocuments(std::vector<std::string> paths)
{
    // One batch can wait at a time; a call made while its timer is pending is dropped. The init
    // made here is paired with the deInit that ends retryOpenDocuments.
    if (s_iOpenDocumentsTimer != 0 || !plat::EventLoop::init())
        return;
    s_openDocuments = std::move(paths);
    s_iOpenDocumentsTimer = plat::EventLoop::addTimer(300, 200, &retryOpenDocuments);
}

void ImplApplication::retryOpenDocuments(int timerId)
{
    Application* app = Application::getApplication();
    // Returning with the timer still in place lets a later tick try again.
    if (!s_bInitialized || app == nullptr)
        return;
    plat::EventLoop::removeTimer(timerId);
    s_iOpenDocumentsTimer = 0;
    std::vector<std::string> paths = std::move(s_openDocuments);
    // A moved-from vector has no guaranteed content; clearing it makes hasPendingOpenDocuments
    // false before the first event goes out.
    s_openDocuments.clear();
    // One document at a time until the application accepts one.
    for (const std::string& path : paths)
    {
        GP::FileName name;
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error || !name.setFullFromSystemPath(absolute.string(), false))
            continue;
        GP::FileTypeManager::determineType(name);
        // The event data is really the address of this pointer. Both it and the name are locals,
        // so a handler must copy the name to keep it.
        GP::FileName* pName = &name;
        if (app->sendEvent(kEventOpenDocument, reinterpret_cast<EventData*>(&pName)))
            break;
    }
    plat::EventLoop::deInit();
}

} // namespace QV::UIA::DETAIL

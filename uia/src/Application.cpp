/*
 * Holds what the running program shares: the main window and menu bar, the accelerator table, the
 * command line and the event timers. One master timer in the implementation object serves every
 * subscription; it is installed with the first and removed with the last, and processTimer hands
 * its ticks to the list in priority order. Event targets reach that list through a service table
 * that looks up the current module's application on each call. The quit command passes through
 * onEvent, where handlers can refuse it before the main window is destroyed.
 */
#include "uia/src/Application.h"

#include "platform/events/EventLoop.h"
#include "uia/src/AppModule.h"
#include "uia/src/ImplApplication.h"
#include "uia/src/Menu.h"
#include "uia/src/WindowBase.h"
#include "uia/src/WindowImplBaseNative.h"

#include <cstring>
#include <deque>

namespace QV::UIA
{

using DETAIL::EventTimerSubscription;

int Application::s_argc = 0;
char** Application::s_argv = nullptr;
// Chooses parseCommandLine's source: the program's arguments when true, else the open file name or
// pending documents.
bool Application::s_bProcessCommandLineArguments = true;
std::string Application::s_strOpenFileName;

namespace
{
// The master timer as the event base sees it: the current module's application, if any.
const EventTarget::TimerService s_timerService{
    [](EventTarget* target, int interval, int priority) -> HEventTimer
    {
        Application* app = Application::getApplication();
        if (app == nullptr)
            return nullptr;
        // An interval of 0 stands for the master timer's own period.
        if (interval == 0)
            interval = app->getMasterTimerTimeout();
        return app->subscribeEventTimer(target, interval, priority);
    },
    [](EventTarget* target, HEventTimer timer)
    {
        Application* app = Application::getApplication();
        // A target can end only its own subscriptions; a request for another target's timer is
        // ignored.
        if (app == nullptr || timer->getTarget() != target)
            return;
        app->unsubscribeEventTimer(timer);
    }};
} // namespace

Application::Application() : m_pImpl(std::make_unique<DETAIL::ImplApplication>(*this))
{
    // The table is static and holds no application pointer, so it stays valid after this object is
    // gone; its functions then look up the application anew.
    EventTarget::setTimerService(&s_timerService);
}

Application::~Application()
{
    // The master timer stops first, so no tick can walk the list while it is being freed.
    m_pImpl->deinstallMasterTimer();
    while (m_pTimersHead != nullptr)
    {
        HEventTimer next = m_pTimersHead->m_pNext;
        delete m_pTimersHead;
        m_pTimersHead = next;
    }
}

// Goes through the registered module, so the answer is null before the module's create and after
// its destroy, even if an application is attached.
Application* Application::getApplication()
{
    AppModule* module = AppModule::getCurrentModule();
    if (module == nullptr || module->getRegisteredModule() == nullptr)
        return nullptr;
    return module->getRegisteredModule()->getApplication();
}

bool Application::sendEvent(uint32_t id, EventData* data)
{
    return onWndEvent(id, data, WndEventExtra{m_pMainWindow});
}

bool Application::onEvent(uint32_t id, EventData* data)
{
    if (id == kEventCommandExecute && data != nullptr &&
        static_cast<CommandEventData*>(data)->m_uCommandId == kCommandQuit)
    {
        // The question goes through onEvent again with the address of this flag as its data. A
        // handler vetoes by setting it to false; if none does, quitting goes on.
        bool mayQuit = true;
        onEvent(kEventAppMayQuit, reinterpret_cast<EventData*>(&mayQuit));
        // A refused quit still counts as handled, so the command is not passed on.
        if (!mayQuit)
            return true;
        if (WindowBase* main = m_pMainWindow)
        {
            // Cleared before destroy, so code that runs during the destruction no longer finds the
            // window as main window.
            m_pMainWindow = nullptr;
            main->destroy();
        }
        m_bQuit = true;
        return true;
    }
    return EventTarget::onEvent(id, data);
}

// Together with setMenu this makes the order of the two calls irrelevant: whichever comes second
// puts the menu on the window. Null only forgets the window.
void Application::setMainWindow(WindowBase* window)
{
    m_pMainWindow = window;
    if (window != nullptr && window->getImpl() != nullptr && !m_menuBar.isNull())
        window->getImpl()->setMenu(m_menuBar);
}

void Application::setMenu(const HMenuBar& menu)
{
    m_menuBar = menu;
    if (m_pMainWindow != nullptr && m_pMainWindow->getImpl() != nullptr)
        m_pMainWindow->getImpl()->setMenu(m_menuBar);
}

// Stops the ticks but keeps the subscriptions, which the destructor frees.
void Application::deInit(bool initResult)
{
    m_accelerators.clear();
    m_pImpl->deinstallMasterTimer();
}

void Application::run()
{
    m_pImpl->init();
    plat::EventLoop::run();
    m_pImpl->deInit();
}

bool Application::postCommandExecuteEvent(int commandId)
{
    return m_pImpl->postCommand(uint32_t(commandId));
}

// Keeps the list sorted from high to low priority, with equal priorities in order of subscription.
// Adding 3 to 5, 3, 1 places it after the existing 3 and before the 1.
HEventTimer Application::subscribeEventTimer(EventTarget* target, int interval, int priority)
{
    auto* sub = new EventTimerSubscription(target, interval, priority);
    // Taken before linking, since afterwards the head is never null and the first subscription
    // could not be recognised.
    bool wasEmpty = m_pTimersHead == nullptr;
    HEventTimer before = m_pTimersHead;
    while (before != nullptr && before->getPriority() >= priority)
        before = before->m_pNext;
    sub->m_pNext = before;
    sub->m_pPrev = before ? before->m_pPrev : m_pTimersTail;
    (sub->m_pPrev ? sub->m_pPrev->m_pNext : m_pTimersHead) = sub;
    (before ? before->m_pPrev : m_pTimersTail) = sub;
    if (wasEmpty)
        m_pImpl->installMasterTimer();
    return sub;
}

// Frees the subscription, so callers must not touch the handle afterwards. Removing the last one
// also stops the master timer.
void Application::unlink(HEventTimer timer)
{
    (timer->m_pPrev ? timer->m_pPrev->m_pNext : m_pTimersHead) = timer->m_pNext;
    (timer->m_pNext ? timer->m_pNext->m_pPrev : m_pTimersTail) = timer->m_pPrev;
    delete timer;
    if (m_pTimersHead == nullptr)
        m_pImpl->deinstallMasterTimer();
}

// A subscription in the middle of its own tick is only marked, because deleting it would free an
// object still in use; processTimer unlinks it after the tick returns.
void Application::unsubscribeEventTimer(HEventTimer timer)
{
    if (timer->isDispatching())
        timer->setUnsubscribe();
    else
        unlink(timer);
}

void Application::setMasterTimerTimeout(int ms)
{
    // The period is fixed while subscriptions exist; the request is silently ignored then, as it
    // is for zero or negative values.
    if (m_pTimersHead == nullptr && ms > 0)
        m_iMasterTimerTimeout = ms;
}

bool Application::hasMasterTimer() const
{
    return m_pImpl->hasMasterTimer();
}

void Application::processTimer()
{
    for (HEventTimer sub = m_pTimersHead; sub != nullptr;)
    {
        // A marked subscription is only ticked no more; the target asked to stop.
        if (!sub->isUnsubscribeMarked())
            sub->tick(m_iMasterTimerTimeout);
        // Read after the tick: the target may have added or removed subscriptions.
        HEventTimer next = sub->m_pNext;
        // A subscription can be marked yet still dispatching when this pass runs inside its tick;
        // the outer pass removes it then. next was read beforehand because unlink deletes sub.
        if (sub->isUnsubscribeMarked() && !sub->isDispatching())
            unlink(sub);
        sub = next;
    }
}

// Returns the command the key had, or 0 if it had none.
int Application::removeAccelerator(uint32_t keyCode)
{
    auto it = m_accelerators.find(keyCode);
    if (it == m_accelerators.end())
        return 0;
    int command = it->second;
    m_accelerators.erase(it);
    return command;
}

// Walks the menu and its submenus level by level with a queue instead of recursion. Entries that
// open a submenu get no accelerator themselves; only command items with a key do. Without a module
// nothing is added.
void Application::addAccelerators(const HMenu& menu)
{
    if (m_pModule == nullptr || menu.isNull())
        return;
    std::deque<HMenu> pending{menu};
    while (!pending.empty())
    {
        HMenu current = pending.front();
        pending.pop_front();
        for (int i = 0; i < current.getItemCount(); ++i)
        {
            HMenu sub = current.getHSubMenuAt(i);
            if (!sub.isNull())
            {
                pending.push_back(sub);
                continue;
            }
            unsigned int key = current.getItemKeyAt(i);
            if (key != 0 && current.getItemTypeAt(i) == kMenuItemCommand)
                addAccelerator(key, current.getCmdIdAt(i));
        }
    }
}

int Application::findAccelerator(uint32_t keyCode) const
{
    auto it = m_accelerators.find(keyCode);
    return it == m_accelerators.end() ? 0 : it->second;
}

uint32_t Application::getSyncModifierKeys()
{
    return DETAIL::WindowImplBaseNative::getKeyModifiers(plat::EventLoop::modifierState());
}

uint32_t Application::getSyncMouseButtons()
{
    return plat::EventLoop::mouseButtonHeld() ? 1 : 0;
}

// Only the pointer is kept, so argv must stay valid for as long as the arguments may be parsed.
void Application::setCommandLineArguments(int argc, char** argv)
{
    s_argc = argc;
    s_argv = argv;
}

void Application::parseCommandLine(CommandLineInfo& info)
{
    if (s_bProcessCommandLineArguments)
    {
        for (int i = 1; i < s_argc; ++i)
        {
            const char* arg = s_argv[i] ? s_argv[i] : "";
            // The dash stays in the text. For the arguments -x and a.txt the calls are -x as a
            // flag, then a.txt as no flag and last.
            info.parseParam(arg, arg[0] == '-', i == s_argc - 1);
        }
        return;
    }
    // An explicit file name wins over pending documents, and with neither parseParam is not
    // called.
    if (!s_strOpenFileName.empty())
        info.parseParam(s_strOpenFileName.c_str(), false, true);
    else if (DETAIL::ImplApplication::hasPendingOpenDocuments())
        info.parseParam("$$kAEOpenDocuments$$", false, true);
}

void Application::checkForOpenDocumentEvents()
{
    // Arguments are collected only before the implementation is initialized; later calls do
    // nothing.
    if (DETAIL::ImplApplication::isInitialized())
        return;
    std::vector<std::string> paths;
    // Arguments that are null, empty or start with a dash are not documents; the rest are kept in
    // their order.
    for (int i = 1; i < s_argc; ++i)
        if (s_argv[i] != nullptr && s_argv[i][0] != '-' && s_argv[i][0] != '\0')
            paths.emplace_back(s_argv[i]);
    if (!paths.empty())
        DETAIL::ImplApplication::keepOpenDocuments(std::move(paths));
}

} // namespace QV::UIA

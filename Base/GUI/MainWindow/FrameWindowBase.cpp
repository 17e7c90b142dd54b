/*
 * Keeps the main window's geometry, panels and observers together, and links a few of its controls
 * to the decks. The constructor creates the controls, init registers the window for control and
 * application callbacks, reloadForm builds the panels from the skin, and deInit undoes the
 * registrations before it releases the panels. Geometry requests pass through clientScreens and
 * fitWindowToScreens, so a position or size is cut to the usable screen area before it is stored
 * or applied; in full screen this fitting is skipped. The remembered position and size travel to
 * and from the settings through onSettingsChanged and onSettingsRetrieve. Panels may be null when
 * the skin lacks them, and the code that uses them later checks for that.
 */
#include "Base/GUI/MainWindow/FrameWindowBase.h"

#include "Base/GUI/MainWindow/BrowserCollectionDialogs.h"
#include "Base/GUI/MainWindow/WindowGeometry.h"
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "engine/deck/AudioDeckBase.h"
#include "foundation/Log.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::MainWindow
{

namespace
{

// The constructor creates these five controls under these ids, and init and deInit walk the same
// five to add and remove the callback sink. An id added to one of those lists belongs in the other
// too.
constexpr unsigned kDeckModeSelect = 2580;
constexpr unsigned kDeckModeSnap = 2581;
constexpr unsigned kDeckModeVinyl = 2582;
constexpr unsigned kDeckModeCD = 2583;
constexpr unsigned kDeckZoom = 4161;
// Only looked up and written here, when the deck mode changes; the constructor does not create it
// and the window does not listen to it.
constexpr unsigned kCueSnapBeat = 2311;

// All four values describe the client area, not the outer window, and are read and written only
// outside full screen.
const wchar_t* const kKeyPositionX = L"View.Window.Position.X";
const wchar_t* const kKeyPositionY = L"View.Window.Position.Y";
const wchar_t* const kKeySizeX = L"View.Window.Size.X";
const wchar_t* const kKeySizeY = L"View.Window.Size.Y";

} // namespace

// Measures the frame as the difference between the outer and the client rectangle, then takes it
// off every screen area. Without a window, or in full screen, only the menu strip's height is
// taken off the top.
std::vector<QV::GP::Rect> FrameWindowBase::clientScreens() const
{
    // What the frame around the client takes: the window manager's border and title bar, and the
    // window's own menu strip (all the window has before it exists).
    QV::GP::Rect frame, client;
    int left = 0, top = QV::UIA::Window::c_iMenuBarHeight, right = 0, bottom = 0;
    if (!isNull() && !m_bFullScreen)
    {
        getRect(frame, false);
        getRect(client, true);
        left = std::max(client.left() - frame.left(), 0);
        // The starting value of top is the menu strip's height, so the strip stays the least that
        // is taken off even when the measured difference is smaller.
        top = std::max(client.top() - frame.top(), top);
        right = std::max(frame.right() - client.right(), 0);
        bottom = std::max(frame.bottom() - client.bottom(), 0);
    }
    std::vector<QV::GP::Rect> screens = QV::UIA::WindowBase::getScreenAreas();
    for (QV::GP::Rect& screen : screens)
    {
        const QV::GP::Rect whole = screen;
        // With a frame of 8, 50, 8 and 8 (left, top, right, bottom), a screen from 0,0 to
        // 1920,1080 becomes 8,50 to 1912,1072. The min and max calls keep each edge from passing
        // the opposite edge of the original screen when the screen is smaller than the frame.
        screen = QV::GP::Rect(std::min(whole.left() + left, whole.right()), std::min(whole.top() + top, whole.bottom()),
                              std::max(whole.right() - right, whole.left()), std::max(whole.bottom() - bottom, whole.top()));
    }
    return screens;
}

FrameWindowBase::FrameWindowBase(IAppBase* app)
    : QV::KGL::Window<QV::UIA::StandaloneWindow>(nullptr, new PanelFormManager, true), m_pApp(app)
{
    m_fullScreenSize = m_storedSize;
    if (ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr)
    {
        controls->createControl(String(L"Window Deck Mode Select"), kDeckModeSelect, 1, 6, 0, 2, 0);
        controls->createControl(String(L"Window Deck Mode Snap"), kDeckModeSnap, 1, 1, 0, 1, 0);
        controls->createControl(String(L"Window Deck Mode Vinyl"), kDeckModeVinyl, 1, 1, 0, 1, 0);
        controls->createControl(String(L"Window Deck Mode CD"), kDeckModeCD, 1, 1, 0, 1, 0);
        controls->createControl(String(L"Window Deck Zoom"), kDeckZoom, 4, 3, -1, 1, 0);
        // The browser's commands exist before the panel, so mappings can name them at once.
        Browser::createBrowserControls(controls);
    }
}

FrameWindowBase::~FrameWindowBase() = default;

PanelFormManager* FrameWindowBase::getPanelFormManager() const
{
    // The cast rests on the constructor handing a PanelFormManager to the window base; another
    // manager type there would make it invalid.
    return static_cast<PanelFormManager*>(getFormManager());
}

// Keeps the caller's left and top and replaces only the extent: at 100,50 with a stored size of
// 1024 by 685 the rectangle ends at 1124,735. The data is a copy, so the caller's own stays
// unchanged.
bool FrameWindowBase::createPlatformWindow(QV::UIA::WindowBase::CreateData data)
{
    using CD = QV::UIA::WindowBase::CreateData;
    const QV::GP::Rect& r = data.getRect();
    data.setRect(QV::GP::Rect(r.left(), r.top(), r.left() + m_storedSize.x, r.top() + m_storedSize.y));
    data.setFlags(data.getFlags() | CD::eSizeGiven | 4);
    return QV::KGL::Window<QV::UIA::StandaloneWindow>::create(data);
}

// Registers for application callbacks and for all channels of the window's own controls. Controls
// that cannot be found are skipped, and the result is true even without an application object.
bool FrameWindowBase::init()
{
    if (m_pApp != nullptr)
    {
        m_pApp->addCallbackSink(this);
        if (ControlManager* controls = m_pApp->getControlManager())
            for (unsigned id : {kDeckZoom, kDeckModeSelect, kDeckModeSnap, kDeckModeVinyl, kDeckModeCD})
                if (Control* control = controls->getControlByID(id))
                    control->addCallbackSink(this, 1, Control::kAllChannels);
    }
    m_tooltipManager.init(m_pApp);
    m_tooltipManager.setFormContainer(getFormManager());
    // The floating bubble answers the panels' hint queries; "View.FloatingTooltips" switches it.
    getFormManager()->setHintsEnabled(true);
    return true;
}

// Callbacks are cut first, so that none arrives for panels that are being taken down. The panels
// go last.
void FrameWindowBase::deInit()
{
    m_tooltipManager.deInit();
    if (m_pDetailsForm)
        m_pDetailsForm->removeCallbackSink(this);
    if (m_pApp != nullptr)
    {
        m_pApp->removeCallbackSink(this);
        if (ControlManager* controls = m_pApp->getControlManager())
            for (unsigned id : {kDeckZoom, kDeckModeSelect, kDeckModeSnap, kDeckModeVinyl, kDeckModeCD})
                if (Control* control = controls->getControlByID(id))
                    control->removeCallbackSink(this);
    }
    // The manager was given plain pointers through addFormEx, while the members here own the
    // forms. It is reset before they are destroyed so that it is not left with dangling pointers.
    getPanelFormManager()->resetForms();
    m_pBackgroundForm.reset();
    // A plain second pointer to the object m_pBrowserForm owns, so it is cleared before that owner
    // is reset.
    m_pBrowserPanel = nullptr;
    m_pBrowserForm.reset();
    m_pDetailsForm.reset();
    m_pMessagesForm.reset();
}

std::unique_ptr<QV::KGL::Form> FrameWindowBase::makeForm(uint32_t resourceID, bool visible, bool required)
{
    auto form = std::make_unique<QV::KGL::Form>();
    form->setResourceManager(getResourceManager());
    if (!form->create(resourceID))
    {
        // An optional form may be missing without a word; a required one leaves an error in the
        // log. The caller gets null in both cases.
        if (!required)
            return nullptr;
        String text;
        text.format(L"Main window: the skin has no usable form %u; its place stays empty.", resourceID);
        Log::log(Log::eError, text);
        return nullptr;
    }
    form->setVisible(visible);
    return form;
}

void FrameWindowBase::reloadForm()
{
    PanelFormManager* manager = getPanelFormManager();
    m_pBackgroundForm = makeForm(38, true);
    if (m_pBackgroundForm)
    {
        m_pBackgroundForm->setResizable(true, m_pBackgroundForm->getSize());
        manager->addFormEx(m_pBackgroundForm.get(), 11, 0, 1);
    }
    // createBrowserForm sets this pointer only when it succeeds, so clearing it first leaves null,
    // not the old panel, when the new skin has no browser form.
    m_pBrowserPanel = nullptr;
    m_pBrowserForm = createBrowserForm(manager);
    m_pDetailsForm = createDetailsForm(manager);
    m_pMessagesForm = createMessagesForm(manager);
}

BrowserFormBase* FrameWindowBase::getBrowserForm()
{
    return m_pBrowserPanel;
}

// Builds the panel in steps that depend on each other: the resource manager is set before create
// reads the form, and the dialogs are attached before the panel enters the layout and is reloaded.
// On failure nothing has been added to the manager and m_pBrowserPanel is untouched.
std::unique_ptr<QV::KGL::Form> FrameWindowBase::createBrowserForm(PanelFormManager* manager)
{
    auto panel = std::make_unique<Browser::BrowserForm>(m_pApp);
    panel->setResourceManager(getResourceManager());
    if (!panel->create(Browser::BrowserFormBase::kPanelForm))
    {
        Log::log(Log::eError, String(L"Main window: the skin has no usable browser form 56; its place stays empty."));
        return nullptr;
    }
    panel->postInitSubForms();
    // The dialogs and the panel hold plain pointers to each other, so the dialogs are kept in a
    // member and not in a local variable.
    m_pCollectionDialogs = std::make_unique<BrowserCollectionDialogs>(m_pApp, panel.get());
    panel->setCollectionDialogs(m_pCollectionDialogs.get());
    manager->addFormEx(panel.get(), 10, 0, 1);
    // It gives way to the rows above it down to a pixel, so that they and the footer stay in the
    // window; below its compact height it shows the list alone.
    panel->setResizable(true, QV::GP::Point(panel->getSize().x, 1));
    panel->reloadForm();
    // Stays valid after the return, since moving the unique_ptr to the caller does not move the
    // panel itself.
    m_pBrowserPanel = panel.get();
    // A panel made again (a new skin) finds the collection loaded already.
    if (m_pApp != nullptr && m_pApp->getCollectionList())
        panel->adoptCollection(m_pApp);
    return panel;
}

std::unique_ptr<Panels::DetailsForm> FrameWindowBase::createDetailsForm(PanelFormManager* manager)
{
    auto form = std::make_unique<Panels::DetailsForm>(m_pApp);
    form->setResourceManager(getResourceManager());
    if (!form->create(30))
    {
        Log::log(Log::eError, String(L"Main window: the skin has no usable form 30; the details area stays empty."));
        return nullptr;
    }
    form->setVisible(true);
    manager->addFormEx(form.get(), 1, 1, 0);
    form->reloadForm();
    // Matched by removeCallbackSink in deInit, which runs before the form is destroyed.
    form->addCallbackSink(this);
    return form;
}

std::unique_ptr<Panels::MessagesForm> FrameWindowBase::createMessagesForm(PanelFormManager* manager)
{
    auto form = std::make_unique<Panels::MessagesForm>(m_pApp);
    form->setResourceManager(getResourceManager());
    if (!form->create(69))
    {
        Log::log(Log::eError, String(L"Main window: the skin has no usable form 69; the messages panel stays empty."));
        return nullptr;
    }
    form->setVisible(true);
    manager->addFormEx(form.get(), 1, 0, 0);
    form->reloadForm();
    return form;
}

// With the messages shown the details form keeps only its trailing edge; without them it has both
// edges. An unchanged mask returns early and spares the page update.
void FrameWindowBase::setMessagesShown(bool shown)
{
    if (!m_pDetailsForm)
        return;
    const int mask = shown ? Panels::DetailsForm::kEdgeTrailing
                           : Panels::DetailsForm::kEdgeLeading | Panels::DetailsForm::kEdgeTrailing;
    if (m_pDetailsForm->m_edgeMask == mask)
        return;
    m_pDetailsForm->m_edgeMask = mask;
    m_pDetailsForm->updateCurrPage();
}

void FrameWindowBase::update(bool force)
{
    if (m_pDetailsForm)
        m_pDetailsForm->update(force);
    if (m_pMessagesForm)
        m_pMessagesForm->update(force);
    if (m_pBrowserPanel != nullptr)
        m_pBrowserPanel->update(force);
}

void FrameWindowBase::setWindowPos(int x, int y, bool remember)
{
    // Wholly on the screen it is on: a stored or remembered place never loses the window.
    const QV::GP::Point position =
        m_bFullScreen ? QV::GP::Point(x, y) : positionOnScreen(QV::GP::Point(x, y), isNull() ? m_storedSize : getSize(true));
    // Stores the fitted place, not the one asked for, so a later start begins from a place that
    // was on a screen.
    if (remember)
        m_storedPosition = position;
    setPosition(position, true);
}

// Cuts the size to the screen, then hands it to the layout manager. It does not resize the
// platform window; onSettingsChanged does that with its own setSize call.
void FrameWindowBase::setWindowSize(int width, int height, bool remember)
{
    fitSizeToScreen(width, height);
    if (remember)
        m_storedSize = QV::GP::Point(width, height);
    // The lower bound of 1 comes before the conversion to unsigned, where a negative size would
    // turn into a huge one.
    getPanelFormManager()->setWindowSize(unsigned(std::max(width, 1)), unsigned(std::max(height, 1)));
}

// Both arguments are copies. If the fit has to shrink the size, that result is dropped and only
// the corrected position goes back to the caller.
QV::GP::Point FrameWindowBase::positionOnScreen(QV::GP::Point position, QV::GP::Point size) const
{
    fitWindowToScreens(clientScreens(), QV::GP::Point(1, 1), position, size);
    return position;
}

bool FrameWindowBase::fitSizeToScreen(int& width, int& height) const
{
    if (m_bFullScreen)
        return true;
    // A working copy: the fit may move it to find room, but the window is not moved and the new
    // place is not reported.
    QV::GP::Point position = isNull() ? m_storedPosition : getPosition(true);
    QV::GP::Point size(width, height);
    fitWindowToScreens(clientScreens(), QV::GP::Point(1, 1), position, size);
    // Compared before width and height are overwritten, since afterwards the two would always
    // agree.
    const bool fits = size.x == width && size.y == height;
    width = size.x;
    height = size.y;
    return fits;
}

QV::GP::Rect FrameWindowBase::getClientScreen() const
{
    const std::vector<QV::GP::Rect> screens = clientScreens();
    if (screens.empty())
        return QV::GP::Rect();
    QV::GP::Point position = isNull() ? m_storedPosition : getPosition(true);
    QV::GP::Point size = isNull() ? m_storedSize : getSize(true);
    // Fits copies first, so that a window partly or wholly off the screens is matched to the
    // screen it would be brought back to. The right and bottom edges are exclusive: with screens 0
    // to 1920 and 1920 to 3840, x = 1920 belongs to the second. If no screen matches, the first is
    // returned.
    fitWindowToScreens(screens, QV::GP::Point(1, 1), position, size);
    for (const QV::GP::Rect& screen : screens)
        if (position.x >= screen.left() && position.x < screen.right() && position.y >= screen.top() &&
            position.y < screen.bottom())
            return screen;
    return screens.front();
}

void FrameWindowBase::setFullScreenMode(bool on, int width, int height)
{
    // Records the mode only; the window itself is not resized here. While the flag is set, both
    // settings handlers return early, so the full-screen size that goes into m_storedSize below is
    // not written to the settings.
    m_bFullScreen = on;
    if (on)
    {
        m_fullScreenSize = QV::GP::Point(width, height);
        m_storedSize = m_fullScreenSize;
    }
}

// Each axis is checked by itself. In the normal view 900 by 700 becomes 1024 by 700 and the result
// is false; in the player view, with its minimum of 860 by 560, the same size passes unchanged.
bool FrameWindowBase::isWindowSizeAcceptable(int& width, int& height) const
{
    const QV::GP::Point minimum = getMinWindowSize();
    bool acceptable = true;
    if (width < minimum.x)
    {
        width = minimum.x;
        acceptable = false;
    }
    if (height < minimum.y)
    {
        height = minimum.y;
        acceptable = false;
    }
    return acceptable;
}

bool FrameWindowBase::onClose()
{
    // Taken while the window still exists, because onSettingsRetrieve falls back on the stored
    // position once it is gone.
    if (!isNull())
        m_storedPosition = getPosition(true);
    return true;
}

bool FrameWindowBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Answered here in full, without passing the event to the toolkit window. The event id is what
    // makes the cast to SizeLimitsEventData valid.
    if (id == QV::UIA::kEventWindowSizeLimits && data != nullptr)
    {
        auto* limits = static_cast<QV::UIA::SizeLimitsEventData*>(data);
        const QV::GP::Point minimum = getMinWindowSize();
        limits->m_uFlags |= QV::UIA::SizeLimitsEventData::eMinimumValid;
        limits->m_iMinWidth = minimum.x;
        limits->m_iMinHeight = minimum.y;
        // On a screen smaller than the minimum the screen wins (a larger size is cut back to the
        // screen when it arrives, setWindowSize).
        if (const QV::GP::Rect screen = getClientScreen(); screen.width() > 0 && screen.height() > 0 && !m_bFullScreen)
        {
            // With a minimum of 1024 by 685 and a client area of 1000 by 600, the limits become
            // 1000 by 600.
            limits->m_iMinWidth = std::min(limits->m_iMinWidth, screen.width());
            limits->m_iMinHeight = std::min(limits->m_iMinHeight, screen.height());
        }
        return true;
    }
    // The toolkit handles the event first; the tooltip work below does not alter the result that
    // is returned.
    const bool handled = QV::KGL::Window<QV::UIA::StandaloneWindow>::onEvent(id, data);
    // The messages panel's tooltip area follows the mouse, but not while a control drags.
    if (id == QV::UIA::kEventMouseMove && data != nullptr && m_pMessagesForm &&
        getFormManager() != nullptr && getFormManager()->getMouseCaptureForm() == nullptr)
    {
        const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
        TooltipManager::ToolTip tip;
        m_tooltipManager.updateToolTip(QV::GP::Point(mouse->m_iX, mouse->m_iY), tip);
    }
    // The desktop's last move before the pointer leaves lies at its new place, over whatever
    // covers the window there (a dialog of the program): the control under it here is not the
    // pointer's, and the tooltip area shows none.
    if (id == QV::UIA::kEventWindowMouseExited && m_pMessagesForm)
        m_tooltipManager.resetToolTip();
    return handled;
}

void FrameWindowBase::addFrameWindowSink(FrameWindowBaseSink* sink)
{
    std::lock_guard<std::recursive_mutex> lock(m_sinkLock);
    // A sink waiting for removal is still in m_sinks, so dropping the pending removal is enough to
    // keep it registered.
    if (m_sinksToRemove.erase(sink) != 0)
        return;
    // During a notification the sink waits in m_sinksToAdd and first hears of the next change, not
    // the one under way.
    if (m_bNotifying)
        m_sinksToAdd.insert(sink);
    else
        m_sinks.insert(sink);
}

void FrameWindowBase::removeFrameWindowSink(FrameWindowBaseSink* sink)
{
    std::lock_guard<std::recursive_mutex> lock(m_sinkLock);
    // A sink whose registration is still pending is just taken off the waiting list.
    if (m_sinksToAdd.erase(sink) != 0)
        return;
    if (m_sinks.count(sink) == 0)
        return;
    // m_sinks stays as it is until the notification ends; the pending entry already keeps the sink
    // from being called later in the same round.
    if (m_bNotifying)
        m_sinksToRemove.insert(sink);
    else
        m_sinks.erase(sink);
}

// Calls the sinks from a snapshot with the lock released, and applies the registrations and
// removals collected meanwhile at the end.
void FrameWindowBase::notifyScreenSetChanged(int index, const ScreenSet& set)
{
    std::unique_lock<std::recursive_mutex> lock(m_sinkLock);
    // A sink may cause another notification from its callback. Only the outermost call clears the
    // flag and merges the pending sets, so an inner one cannot change m_sinks while the outer is
    // still going round.
    const bool outer = !m_bNotifying;
    m_bNotifying = true;
    const std::set<FrameWindowBaseSink*> sinks = m_sinks;
    for (FrameWindowBaseSink* sink : sinks)
    {
        // Checked anew before each call: if sink A removes sink B from its callback, B is still in
        // the snapshot but is no longer called.
        if (m_sinksToRemove.count(sink) != 0)
            continue;
        // The lock is not held during the callback, so a sink's code does not run under it; it is
        // taken again before the pending sets are read.
        lock.unlock();
        sink->onScreenSetChanged(index, set);
        lock.lock();
    }
    if (!outer)
        return;
    m_bNotifying = false;
    m_sinks.insert(m_sinksToAdd.begin(), m_sinksToAdd.end());
    for (FrameWindowBaseSink* sink : m_sinksToRemove)
        m_sinks.erase(sink);
    m_sinksToAdd.clear();
    m_sinksToRemove.clear();
}

// Accepts a null control, so a lookup result can be passed in directly. A channel the control
// lacks and a value it already has are ignored.
void FrameWindowBase::writeControl(Control* control, unsigned channel, int value)
{
    if (control != nullptr && channel < control->getChannels() && control->getValue(channel) != value)
        control->setValue(channel, value);
}

void FrameWindowBase::onControlValueChanged(Control* control, int channel)
{
    // The sign is tested before the conversion to unsigned, so a negative channel is rejected as
    // such.
    if (control == nullptr || channel < 0 || unsigned(channel) >= control->getChannels() || m_pApp == nullptr)
        return;
    ControlManager* controls = m_pApp->getControlManager();
    const int value = control->getValue(unsigned(channel));
    switch (control->getID())
    {
    case kDeckModeSelect:
        if (controls != nullptr)
            if (Control* snap = controls->getControlByID(kCueSnapBeat))
                for (unsigned deck = 0; deck < 4; ++deck)
                    writeControl(snap, deck, value == 0 ? 1 : 0);
        break;
    case kDeckModeSnap:
    case kDeckModeVinyl:
    case kDeckModeCD:
        // These three act as buttons: a nonzero value is a press, and a zero is ignored.
        if (value != 0)
        {
            // Put back to 0 at once, so that the next press is a change from 0 again; the silent
            // form is used because the reset is not itself a press.
            control->setValueSilent(unsigned(channel), 0);
            // Snap gives mode 0, CD gives 1 and Vinyl gives 2. The mode goes to the select
            // control, which this window also listens to, so the beat snap is set by the first
            // case above.
            const int mode = control->getID() == kDeckModeSnap ? 0 : control->getID() == kDeckModeVinyl ? 2 : 1;
            if (controls != nullptr)
                writeControl(controls->getControlByID(kDeckModeSelect), 0, mode);
        }
        break;
    case kDeckZoom:
        // The channel is the deck's index. Control value -1 gives factor 4, 0 gives 2 and 1 gives
        // 1; a deck that does not exist is skipped.
        if (engine::deck::AudioDeckBase* deck = m_pApp->getDeck(unsigned(channel)))
            deck->setPreviewZoomFactor(value == -1 ? 4u : value == 1 ? 1u : 2u);
        break;
    default:
        break;
    }
}

void FrameWindowBase::onSettingsChanged(IAppBase*, const Settings&, const Settings& newSettings)
{
    if (m_bFullScreen)
        return;
    // The stored geometry is the starting point, so a key that was not modified keeps its current
    // value.
    QV::GP::Point position = m_storedPosition;
    QV::GP::Point size = m_storedSize;
    Value value;
    // The window never stores a size below its minimum: one below it on the first reading is the
    // key table's default (nothing stored yet, the first start) or a damaged value.
    auto storedBelowMinimum = [&](const wchar_t* key, int minimum)
    { return !newSettings.getEntry(String(key), value) || value.getInt() < minimum; };
    // Both width and height must be absent or below the minimum. In the normal view a stored 800
    // by 600 counts as a first start, while 1600 by 600 does not and is only fitted to the
    // screens.
    const bool firstStart = !m_bGeometryRead && storedBelowMinimum(kKeySizeX, getMinWindowSize().x) &&
                            storedBelowMinimum(kKeySizeY, getMinWindowSize().y);
    // Set after firstStart is worked out, which needs the old value. The early return above leaves
    // it false, so a reading skipped in full screen does not count as the first.
    m_bGeometryRead = true;
    if (newSettings.getModifiedEntry(String(kKeyPositionX), value))
        position.x = value.getInt();
    if (newSettings.getModifiedEntry(String(kKeyPositionY), value))
        position.y = value.getInt();
    if (newSettings.getModifiedEntry(String(kKeySizeX), value))
        size.x = value.getInt();
    if (newSettings.getModifiedEntry(String(kKeySizeY), value))
        size.y = value.getInt();
    // A damaged value or a screen unplugged since the last run never puts the window where the
    // user cannot reach it.
    // The geometry is the client area's, which lies below the window's menu strip.
    const std::vector<QV::GP::Rect> screens = clientScreens();
    if (firstStart)
        firstStartGeometry(screens, getMinWindowSize(), position, size);
    else
        fitWindowToScreens(screens, getMinWindowSize(), position, size);
    // Passing false lays out the panels without changing m_storedSize.
    setWindowSize(size.x, size.y, false);
    if (!isNull())
    {
        setSize(size, true);
        setPosition(position, true);
    }
}

void FrameWindowBase::onSettingsRetrieve(IAppBase*, Settings& settings)
{
    if (m_bFullScreen)
        return;
    if (!isNull())
    {
        const QV::GP::Point position = getPosition(true);
        // Fits the current place to the screen again and remembers it, so saving can also move a
        // window that stands partly off the screen. The size written below is the stored one and
        // is not read from the window.
        setWindowPos(position.x, position.y, true);
    }
    settings.setEntry(String(kKeyPositionX), Value(int(m_storedPosition.x)), true);
    settings.setEntry(String(kKeyPositionY), Value(int(m_storedPosition.y)), true);
    settings.setEntry(String(kKeySizeX), Value(int(m_storedSize.x)), true);
    settings.setEntry(String(kKeySizeY), Value(int(m_storedSize.y)), true);
}

} // namespace Base::GUI::MainWindow

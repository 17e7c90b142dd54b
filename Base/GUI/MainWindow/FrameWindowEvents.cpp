// The main window's events: frame ticks with the meters and the forms' refresh, mouse presses on
// the deck forms, resizes and moves, the close request and the header's layout controls; the
// full-screen, player and mini views; the quit check.
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"

#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/deck/MixerDeck.h"
#include "foundation/Log.h"
#include "uia/src/Application.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <cstdlib>

namespace Base::GUI::MainWindow
{

namespace
{

constexpr uint32_t kEventValueChanged = 100001;
constexpr uint32_t kEventSelectionChanged = 100002;
constexpr uint32_t kEventEditEnded = 100005;
constexpr unsigned kDeckFocusSelect = 9;

// Scales a level to the whole numbers the meter controls hold, cutting off the fraction: 1.0 gives
// 255, 0.5 gives 127, and zero or less gives 0. Nothing caps a level above 1.0.
int level(float value)
{
    return value <= 0.0f ? 0 : int(value * 255.0f);
}

} // namespace

// The window's own work comes first and the base class then sees ticks and mouse events as well.
// Resizes, moves, the close request and received drops end here and are not passed on.
bool FrameWindow::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    switch (id)
    {
    case 2:
        // Runs before update, so that a size the platform changed without a usable resize event is
        // taken over before the forms refresh.
        followWindowSize();
        update(false);
        return FrameWindowBase::onEvent(id, data);
    case QV::UIA::kEventMouseButton:
        onMouseButton(data);
        return FrameWindowBase::onEvent(id, data);
    case QV::UIA::kEventMouseMove:
        onMouseMove(data);
        return FrameWindowBase::onEvent(id, data);
    case QV::UIA::kEventDragRequest:
        return onDragRequest(static_cast<QV::UIA::DragDropRequestEventData*>(data)) ||
               FrameWindowBase::onEvent(id, data);
    case QV::UIA::kEventDragReceive:
        return onDragReceive(static_cast<QV::UIA::DragDropReceiveEventData*>(data));
    case QV::UIA::kEventWindowResized:
        if (!isNull())
        {
            const QV::GP::Point size = getSize(true);
            // Just after full screen ends, the platform may still report the full-screen size.
            // Storing that would lose the size the window had before.
            if (!leftFullScreenSize(size))
                setWindowSize(size.x, size.y, true);
        }
        return true;
    case QV::UIA::kEventWindowMoved:
        if (!isNull())
        {
            const QV::GP::Point position = getPosition(true);
            setWindowPos(position.x, position.y, true);
        }
        return true;
    case QV::UIA::kEventWindowCloseRequest:
        // The window never closes by itself: the application's quit asks onClose and ends the
        // program, which takes the window down.
        if (data != nullptr)
            *reinterpret_cast<bool*>(data) = false;
        // Posted rather than called, so the quit runs after this event has been dealt with.
        if (m_pApp != nullptr)
            m_pApp->postCommand(int(QV::UIA::kCommandQuit));
        return true;
    default:
        return FrameWindowBase::onEvent(id, data);
    }
}

// Handles presses in order of priority: the header's panels menu, then a form that holds the
// mouse, then the deck strips. On a strip a press moves the deck focus, and a press on control 1
// of a deck form also prepares a drag, while a double press there switches the size of the deck
// pair.
void FrameWindow::onMouseButton(QV::UIA::EventData* data)
{
    auto* mouse = static_cast<QV::UIA::MouseButtonEventData*>(data);
    PanelFormManager* manager = getPanelFormManager();
    if (mouse == nullptr || manager == nullptr)
        return;
    const QV::GP::Point point(mouse->m_iX, mouse->m_iY);
    QV::KGL::Form* form = manager->getFormFromPoint(point);
    // Everything but a left press, a release above all, ends a drag that was prepared but never
    // started. This stands before the check for a form, so letting go over empty space ends it
    // too.
    if (!(mouse->m_uButton == QV::UIA::kMouseLeft && mouse->m_uAction != QV::UIA::kMouseRelease))
        m_iPendingDeckDrag = -1;
    if (form == nullptr)
        return;
    QV::GP::Point inForm = point;
    // Controls are found in the form's own coordinates, while the event's point counts from the
    // container. The unchanged point is kept for the drag distance, which onMouseMove measures in
    // the event's coordinates.
    manager->translatePointContainerToForm(*form, inForm);
    if (mouse->m_uButton == QV::UIA::kMouseRight && mouse->m_uAction != QV::UIA::kMouseRelease && form == &m_header)
    {
        showPanelsMenu(inForm);
        return;
    }
    // A form that has captured the mouse is in the middle of its own action, so the press must not
    // change the focus or prepare a drag.
    if (manager->getMouseCaptureForm() != nullptr)
        return;
    const QV::KGL::Control* control = form->pointOverControl(inForm, true);
    const uint32_t controlID = control != nullptr ? control->getID() : 0;
    for (int style = 0; style < 2; ++style)
        for (int deck = 0; deck < 4; ++deck)
        {
            const bool deckForm = form == m_deckForms[style][deck].get();
            // The equaliser, effect and channel forms belong to their deck's strip, so touching
            // them selects that deck as well. For a slot without a form the pointer is null and
            // cannot match, as form is known to be set here.
            const bool strip = deckForm || form == m_eqForms[style][deck].get() ||
                               form == m_effectForms[style][deck].get() || form == m_channelForms[style][deck].get();
            if (strip && mouse->m_uAction != QV::UIA::kMouseRelease && m_pApp != nullptr)
                if (ControlManager* controls = m_pApp->getControlManager())
                    writeControl(controls->getControlByID(kDeckFocusSelect), 0, deck);
            if (deckForm && controlID == 1 && mouse->m_uButton == QV::UIA::kMouseLeft &&
                mouse->m_uAction != QV::UIA::kMouseRelease)
            {
                // Nothing is dragged yet: onMouseMove starts the drag once the pointer is far
                // enough from this point.
                m_iPendingDeckDrag = deck;
                m_deckDragFrom = point;
            }
            if (deckForm && controlID == 1 && mouse->m_uAction == QV::UIA::kMouseDoublePress)
            {
                // Changes a copy and hands it to setScreenSet, which stores it in the selected
                // layout unless that is locked. Decks 0 and 1 share one style and decks 2 and 3
                // the other, so a double press on deck 3 resizes both C and D.
                ScreenSet set = m_currentScreenSet;
                EDeckStyle& pairStyle = deck < 2 ? set.deckStyleAB : set.deckStyleCD;
                pairStyle = pairStyle == eDeckStyleBig ? eDeckStyleSmall : eDeckStyleBig;
                setScreenSet(set);
                return;
            }
        }
}

// Turns a press prepared by onMouseButton into a deck drag. Without such a press
// m_iPendingDeckDrag is -1 and moves are ignored.
void FrameWindow::onMouseMove(QV::UIA::EventData* data)
{
    // A press on a deck's handle that wobbles by a pixel or two is still a click.
    constexpr int kDragDistance = 4;
    const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
    if (mouse == nullptr || m_iPendingDeckDrag < 0)
        return;
    // Either axis is enough: 3 pixels across and 3 down is still a click, while 4 across and none
    // down starts the drag.
    if (std::abs(mouse->m_iX - m_deckDragFrom.x) < kDragDistance && std::abs(mouse->m_iY - m_deckDragFrom.y) < kDragDistance)
        return;
    // The drag data is a member, so it stays valid after this method has returned.
    m_deckDragData.m_nDeck = m_iPendingDeckDrag;
    // Cleared before the drag starts, so that further moves cannot start it again.
    m_iPendingDeckDrag = -1;
    Browser::DisqoraDragDropFormat::startDrag(m_pApp, this, Browser::DisqoraDragDropFormat::s_hDragDuplicateDeck,
                                              &m_deckDragData);
}

// Receives the events of the header's controls and of the two popup menus, which buildMenus
// registers with this window as their listener. The menus are told apart by their control IDs.
bool FrameWindow::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    switch (controlID)
    {
    case HeaderForm::kLayoutName:
        if (eventID != kEventSelectionChanged && eventID != kEventEditEnded && eventID != kEventValueChanged)
            return false;
        // Typing goes into the field while it is selected, not to the keyboard mapping.
        if (m_pApp != nullptr)
            m_pApp->enableKeyboardCharFilter(eventID == kEventSelectionChanged && data != nullptr && data->m_bSelected);
        if (eventID == kEventValueChanged)
            if (const auto* edit = dynamic_cast<const QV::KGL::TextEditEventData*>(data); edit != nullptr && edit->m_pText != nullptr)
            {
                // The name is one entry of the layout's list in the settings, where ";" parts entries.
                std::string name = *edit->m_pText;
                // A name typed as "Club;Late" is kept as "Club,Late", so it remains a single entry
                // when the list is read back.
                std::replace(name.begin(), name.end(), ';', ',');
                // A name that is empty or all spaces is not taken; updateScreenSetDisplay below
                // puts the stored name back into the field.
                if (name.find_first_not_of(' ') != std::string::npos)
                {
                    m_currentScreenSet.name = String(name.c_str());
                    // Both copies are written directly, so a new name is kept even in a locked
                    // layout, which setScreenSet would leave untouched.
                    m_screenSets[size_t(m_iSelectedScreenSet)].name = m_currentScreenSet.name;
                }
            }
        updateScreenSetDisplay();
        return true;
    case HeaderForm::kLayoutMenuButton:
        if (eventID == kEventValueChanged)
            showScreenSetMenu();
        return false;
    case kLayoutMenuID:
    case kPanelsMenuID:
        if (eventID == kEventValueChanged && data != nullptr)
        {
            const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
            // The choice arrives as a position in the menu, but the handlers want the command kept
            // in the entry's userData. Separators take up no command, so position and command
            // cannot be used for one another.
            const QV::KGL::PopupMenu& menu = controlID == kLayoutMenuID ? m_layoutMenu : m_panelsMenu;
            if (const QV::KGL::PopupMenu::Entry* entry = chosen->index >= 0 ? menu.getEntry(chosen->index) : nullptr)
            {
                if (controlID == kLayoutMenuID)
                    handleScreenSetMenu(entry->userData);
                else
                    handleScreenSetPanelMenu(entry->userData);
            }
        }
        return false;
    default:
        return false;
    }
}

// One frame's work, in a fixed order: fresh levels go into the controls, the controls' sinks run,
// and then the header and the shown decks are refreshed. Until the forms are loaded, the base
// class's part is all that happens.
void FrameWindow::update(bool force)
{
    FrameWindowBase::update(force);
    if (!m_bFormsLoaded)
        return;
    // Written before the sinks are processed, so that they find this frame's levels and not the
    // last one's.
    writeLevelControls();
    if (ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr)
    {
        controls->processControlSinks(1, Control::eDirtySinkClass1);
        controls->processControlSinks(2, Control::eDirtySinkClass2);
    }
    // The first pass after the forms were (re)loaded gave their knobs and faders their starting
    // values: no change a user made or should see, so no value text stays up for it.
    if (m_bStartingValues)
    {
        m_bStartingValues = false;
        QV::KGL::SliderControl::endValueDisplays();
    }
    m_header.update(force);
    updateDecks(force);
    // The external mixer switch is polled here. As the two flags are known to differ, flipping
    // ours makes them equal, and applying the same screen set again shows or hides the master
    // section to match.
    if (m_pHost != nullptr && m_pHost->getExternalMixerSwitch() != m_bExternalMixer)
    {
        m_bExternalMixer = !m_bExternalMixer;
        setScreenSet(m_currentScreenSet);
    }
}

void FrameWindow::updateDecks(bool force)
{
    // The shown style of each shown deck pair.
    for (int pair = 0; pair < 2; ++pair)
    {
        // Hidden C and D forms are not refreshed, which saves the work while they are off screen.
        if (pair == 1 && !m_currentScreenSet.showDecksCD)
            continue;
        // The first index of the form arrays is the style: 0 for big, 1 for anything else. The
        // same mapping is used in setScreenSet, and both must agree or the refreshed forms are not
        // the visible ones.
        const int style = (pair == 0 ? m_currentScreenSet.deckStyleAB : m_currentScreenSet.deckStyleCD) == eDeckStyleBig ? 0 : 1;
        for (int d = 2 * pair; d < 2 * pair + 2; ++d)
        {
            if (Deck::DeckForm* form = m_deckForms[style][d].get())
                form->update(force);
            if (Deck::DeckPitchForm* pitch = m_pitchForms[style][d].get())
                pitch->update(force);
        }
    }
}

// Copies the mixer's levels into controls 2688 to 2699, from which the meters and other sinks read
// them. The four deck levels use one channel per deck; mix, master, clip and record use channel 0.
void FrameWindow::writeLevelControls()
{
    engine::deck::MixerDeck* mixer = m_pApp != nullptr ? m_pApp->getMixer() : nullptr;
    ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr;
    if (mixer == nullptr || controls == nullptr)
        return;
    auto write = [controls](unsigned id, unsigned channel, int value)
    { writeControl(controls->getControlByID(id), channel, value); };
    for (int deck = 0; deck < 4; ++deck)
    {
        float left = 0.0f, right = 0.0f;
        mixer->fetchDeckLevel(0, deck, true, true, left, right);
        write(2688, unsigned(deck), level(left));
        write(2689, unsigned(deck), level(right));
        // Cleared so that the second reading of this deck cannot carry over values from the first.
        left = right = 0.0f;
        mixer->fetchDeckLevel(0, deck, false, true, left, right);
        write(2690, unsigned(deck), level(left));
        write(2691, unsigned(deck), level(right));
    }
    float left = 0.0f, right = 0.0f;
    mixer->fetchMixLevel(0, left, right);
    write(2692, 0, level(left));
    write(2693, 0, level(right));
    mixer->fetchMasterLevel(0, left, right, true);
    write(2694, 0, level(left));
    write(2695, 0, level(right));
    unsigned clipLeft = 0, clipRight = 0;
    mixer->getMasterClip(clipLeft, clipRight);
    // The clip values go in as they are, since they are not levels to be scaled to 255.
    write(2696, 0, int(clipLeft));
    write(2697, 0, int(clipRight));
    mixer->fetchRecordLevel(0, left, right);
    write(2698, 0, level(left));
    write(2699, 0, level(right));
}

// Before the forms are loaded a size is merely passed to the base class. Afterwards it is fitted,
// given to the platform window if that differs, and followed by a new layout. In full screen with
// loaded forms the call does nothing, so the windowed size stays as it was.
void FrameWindow::setWindowSize(int width, int height, bool remember)
{
    if (m_bFullScreen && m_bFormsLoaded)
        return;
    if (!m_bFormsLoaded)
    {
        FrameWindowBase::setWindowSize(width, height, remember);
        return;
    }
    // Raised to the view's minimum and cut to the screen (which wins on a screen smaller than the
    // minimum); the platform window follows a size it does not have.
    isWindowSizeAcceptable(width, height);
    fitSizeToScreen(width, height);
    // The comparison also ends the circle with the resize event: setSize may bring that event back
    // to this method, which then finds the size already in place and does not set it again.
    if (!isNull() && getSize(true) != QV::GP::Point(width, height))
    {
        setSize(QV::GP::Point(width, height), true);
        // A window grown where it stands is moved back wholly onto its screen.
        const QV::GP::Point position = getPosition(true);
        const QV::GP::Point onScreen = positionOnScreen(position, QV::GP::Point(width, height));
        if (onScreen != position)
            setPosition(onScreen, true);
    }
    FrameWindowBase::setWindowSize(width, height, remember);
    // Applied again because the rows and the choice of a compact browser both depend on the
    // window's height.
    setScreenSet(m_currentScreenSet);
}

// For a limited number of ticks after full screen ends, compares the platform window's real size
// with the one the rows were laid out for and adopts a difference.
void FrameWindow::followWindowSize()
{
    if (m_iFollowSizeTicks <= 0 || m_bFullScreen || isNull())
        return;
    // Counted down before the size is checked. On the last tick leftFullScreenSize therefore finds
    // 0 and answers false, so a window that still has the full-screen size by then is laid out for
    // it.
    --m_iFollowSizeTicks;
    const QV::GP::Point size = getSize(true);
    const PanelFormManager* rows = getPanelFormManager();
    if ((size.x != rows->m_iWindowWidth || size.y != rows->m_iWindowHeight) && !leftFullScreenSize(size))
        setWindowSize(size.x, size.y, true);
}

// True while the window, already out of full screen, still reports the full-screen size. Outside
// the countdown the same size is an ordinary one, such as that of a window the user has made as
// large as the screen.
bool FrameWindow::leftFullScreenSize(QV::GP::Point size) const
{
    return m_iFollowSizeTicks > 0 && size == getFullScreenSize();
}

void FrameWindow::setFullScreenMode(bool on, int width, int height)
{
    // A hundred frames: a second or two.
    m_iFollowSizeTicks = on ? 0 : 100;
    FrameWindowBase::setFullScreenMode(on, width, height);
    // The rows get their size directly here, because setWindowSize returns at once in full screen.
    // A width or height of 0 or less becomes 1 before the conversion to unsigned, where a negative
    // number would turn huge.
    if (on)
        getPanelFormManager()->setWindowSize(unsigned(std::max(width, 1)), unsigned(std::max(height, 1)));
    setScreenSet(m_currentScreenSet);
}

// The rows switch first, then the limits, then the size, so that the size is checked against the
// new view's minimum. The stored size is passed without being remembered and so survives a view
// that needs a larger window.
void FrameWindow::setPlayerView(bool on)
{
    FrameWindowBase::setPlayerView(on);
    setScreenSet(m_currentScreenSet);
    // The platform window's own minimum follows the view.
    if (!isNull())
    {
        QV::UIA::SizeLimitsEventData limits;
        onEvent(QV::UIA::kEventWindowSizeLimits, &limits);
    }
    setWindowSize(m_storedSize.x, m_storedSize.y, false);
}

// Switches between the mini view and the normal window, each with a position of its own; the
// normal one has its size kept too. Asking for the view already shown does nothing.
// rememberPosition is false when the settings are loaded, as the positions just read must not be
// replaced by the present one.
void FrameWindow::setMiniView(bool mini, bool rememberPosition)
{
    if (mini == m_bMiniView)
        return;
    m_bMiniView = mini;
    if (rememberPosition)
    {
        if (!isNull())
        {
            const QV::GP::Point position = getPosition(true);
            // Brings the stored position up to date first, since the lines below copy from it.
            setWindowPos(position.x, position.y, true);
        }
        if (mini)
        {
            m_miniRestorePosition = m_storedPosition;
            m_miniRestoreSize = m_storedSize;
        }
        else
            m_miniPosition = m_storedPosition;
    }
    setScreenSet(m_currentScreenSet);
    // The platform window's own minimum follows the view before the window changes its size.
    if (!isNull())
        updateSizeLimits();
    if (mini)
    {
        // The window shrinks to the empty mini row, below the menu strip that leads back; the size
        // to come back to stays stored.
        setWindowSize(kMiniSize.x, kMiniSize.y, false);
        setWindowPos(m_miniPosition.x, m_miniPosition.y, true);
    }
    else
    {
        // The size goes before the position: setWindowSize may shift a grown window to fit its
        // screen, and the restored position has to have the last word.
        setWindowSize(m_miniRestoreSize.x, m_miniRestoreSize.y, true);
        setWindowPos(m_miniRestorePosition.x, m_miniRestorePosition.y, true);
    }
}

// Returns false to refuse the quit. Terminal mode is checked first, then live mode, and the user
// is asked to confirm only if neither stands in the way. Without an application or a host there is
// nobody to ask, and the base class decides alone.
bool FrameWindow::onClose()
{
    if (m_pApp != nullptr && m_pHost != nullptr)
    {
        const char* refusal = nullptr;
        if (m_pApp->getTerminalMode() && !m_pHost->getTerminalModeAllowQuit())
            refusal = "Deactivate \"Terminal Mode\" to quit Disqora.";
        else if (m_pHost->getLiveMode())
            refusal = "Disable \"LIVE\" mode to quit Disqora.";
        if (refusal != nullptr)
        {
            m_pHost->doMessageBox(String(refusal), QV::GP::Message::eTypeOK);
            return false;
        }
        if (m_pHost->doMessageBox(String(L"IDS_MSG_REALLY_QUIT"), QV::GP::Message::eTypeYesNo) !=
            QV::GP::Message::eBtnYes)
            return false;
        // Reached only after a yes, so a cancelled quit leaves full screen as it was.
        if (m_pHost->getFullScreen())
            m_pHost->OnFullScreen();
    }
    return FrameWindowBase::onClose();
}

} // namespace Base::GUI::MainWindow
